/*
 * Flattens a surface's points into float arrays, three per vertex for positions and normals, an
 * optional colour per vertex, and the corners of the triangles whose vertices all fall within the
 * kept count.
 */
#include "view/surface_arrays.h"

#include <algorithm>
#include <limits>

namespace {

void append(std::vector<float>& out, const Point3& p)
{
    out.push_back(static_cast<float>(p.x));
    out.push_back(static_cast<float>(p.y));
    out.push_back(static_cast<float>(p.z));
}

} // namespace

SurfaceArrays surface_arrays(const std::vector<Point3>& positions,
                             const std::vector<Point3>& normals,
                             const std::vector<Triangle>& triangles,
                             const std::vector<Rgba>& colours, const Rgba& fill)
{
    // Indices are 32 bits wide; a surface too large for them loses the vertices beyond.
    const std::size_t count =
        std::min({positions.size(), normals.size(),
                  static_cast<std::size_t>(std::numeric_limits<std::uint32_t>::max())});
    SurfaceArrays arrays;
    arrays.positions.reserve(3 * count);
    arrays.normals.reserve(3 * count);
    for (std::size_t i = 0; i < count; ++i) {
        append(arrays.positions, positions[i]);
        append(arrays.normals, normals[i]);
    }
    // Colours shorter than the count are padded: 5 colours for 8 vertices give vertices 5 to 7 the
    // fill.
    if (!colours.empty()) {
        arrays.colours.reserve(4 * count);
        for (std::size_t i = 0; i < count; ++i) {
            const Rgba& c = i < colours.size() ? colours[i] : fill;
            arrays.colours.insert(arrays.colours.end(), c.begin(), c.end());
        }
    }
    arrays.corners.reserve(3 * triangles.size());
    for (const Triangle& t : triangles) {
        // With 10 positions and 8 normals the count is 8, so a triangle using vertex 9 is dropped
        // whole; this bound also makes the 32-bit cast below exact.
        const bool drawable = std::all_of(t.vertex.begin(), t.vertex.end(), [&](std::int64_t v) {
            return v >= 0 && static_cast<std::uint64_t>(v) < count;
        });
        if (drawable)
            for (const std::int64_t v : t.vertex)
                arrays.corners.push_back(static_cast<std::uint32_t>(v));
    }
    return arrays;
}
