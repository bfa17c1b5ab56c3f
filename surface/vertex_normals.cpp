/*
 * Each worker range of vertices scans every triangle and keeps only those touching it. It adds
 * their unit face normals to the corners it owns while counting how many were added, then rescales
 * and normalises each owned sum. The one-argument overload applies this to deformed_positions,
 * writing deformed_normals.
 */
#include "surface/vertex_normals.h"

#include "base/thread_pool.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

void compute_vertex_normals(Surface& surface)
{
    compute_vertex_normals(surface.deformed_positions, surface, surface.deformed_normals);
}

void compute_vertex_normals(const std::vector<Point3>& positions, const Surface& surface,
                            std::vector<Point3>& normals)
{
    // A negative vertex_count is treated as 0, which leaves the normals empty.
    const auto vertex_count =
        static_cast<std::size_t>(std::max<std::int64_t>(surface.vertex_count, 0));
    normals.assign(vertex_count, Point3{});
    const std::vector<Triangle>& triangles = surface.triangles;
    // usable covers positions shorter than vertex_count. A triangle with a corner at or past it is
    // skipped, and a vertex touched by no other triangle keeps (0, 0, 0).
    const std::size_t usable = std::min(vertex_count, positions.size());
    // Each thread owns a range of vertices and adds, in triangle order, the normals of the
    // triangles that touch its range: every vertex sums the same values in the same order on
    // every thread count, and no two threads write the same entry.
    const auto threads = static_cast<std::size_t>(worker_thread_count());
    // The chunk size rounds up, so the vertices split into at most `threads` ranges. For example,
    // 10 vertices on 4 threads give chunks of 3: [0,3), [3,6), [6,9) and [9,10).
    parallel_for(
        vertex_count, (vertex_count + threads - 1) / threads,
        [&](std::size_t first, std::size_t past) {
            std::vector<std::int32_t> incidence(past - first, 0);
            const auto owned = [first, past](std::int64_t corner) {
                // After the cast a negative corner becomes a very large value, so it is never
                // owned.
                return static_cast<std::uint64_t>(corner) >= first &&
                       static_cast<std::uint64_t>(corner) < past;
            };
            for (const Triangle& triangle : triangles) {
                const auto& corners = triangle.vertex;
                if (!owned(corners[0]) && !owned(corners[1]) && !owned(corners[2]))
                    continue;
                bool inside = true;
                for (const std::int64_t corner : corners)
                    inside = inside && corner >= 0 && static_cast<std::uint64_t>(corner) < usable;
                if (!inside)
                    continue;
                const auto a = static_cast<std::size_t>(corners[0]);
                const auto b = static_cast<std::size_t>(corners[1]);
                const auto c = static_cast<std::size_t>(corners[2]);
                Point3 normal;
                normalized(normal, cross(positions[a] - positions[b], positions[a] - positions[c]));
                // A triangle spanning two ranges is visited by both, and each adds the normal only
                // to the corners it owns.
                for (const std::size_t corner : {a, b, c}) {
                    if (corner < first || corner >= past)
                        continue;
                    normals[corner] = normals[corner] + normal;
                    ++incidence[corner - first];
                }
            }
            for (std::size_t v = first; v < past; ++v) {
                // A vertex with no usable triangle keeps the zero vector from the assign.
                if (incidence[v - first] == 0)
                    continue;
                Point3& normal = normals[v];
                normalized(normal, (1.0 / incidence[v - first]) * normal);
            }
        });
}
