/*
 * Readers fill a separate Surface record with reserve_vertices and append_vertex, then call
 * complete_read_surface on it, and only a record that passes is handed to install_read_surface.
 * The check comes before any per-vertex work: counts must match what was read and every corner
 * must index a read vertex. The per-vertex arrays, annotation vertices and normals are then built.
 * The install moves the filled vectors and copies the counts field by field into the target,
 * leaving fields that readers never fill untouched.
 */
#include "surface/surface_reading.h"

#include "surface/annotation.h"
#include "surface/vertex_normals.h"

#include <utility>
#include <vector>

void reserve_vertices(Surface& read, std::size_t count) { read.positions.reserve(count); }

void append_vertex(Surface& read, const Point3& position) { read.positions.push_back(position); }

bool complete_read_surface(Surface& read, const char* file_type)
{
    // The count comes from the positions actually appended. Both stored counts must agree with
    // what was read, so a stored vertex_count of 5 with 4 points read fails.
    const auto vertex_count = static_cast<std::int64_t>(read.positions.size());
    if (vertex_count <= 0 || read.vertex_count != vertex_count || read.triangles.empty() ||
        read.triangle_count != static_cast<std::int64_t>(read.triangles.size()))
        return false;
    // Corners are checked before anything indexes by them. A single corner of -1, or one equal to
    // vertex_count, rejects the whole read.
    for (const Triangle& triangle : read.triangles)
        for (const std::int64_t corner : triangle.vertex)
            if (corner < 0 || corner >= vertex_count)
                return false;
    read.allocate_vertex_arrays();
    read.rim_vertex_count = 0;
    resolve_annotation_vertices(read);
    // normal_count matches the vertex count, and the normals are taken from the positions as read,
    // since no deformed shape exists yet.
    read.normal_count = vertex_count;
    compute_vertex_normals(read.positions, read, read.normals);
    read.shown = ShownShape::as_read;
    read.file_type = file_type;
    read.reader_reset = false;
    return true;
}

void install_read_surface(Surface& target, Surface&& read)
{
    target.file_type = std::move(read.file_type);
    target.landmarks = std::move(read.landmarks);
    target.landcurves = std::move(read.landcurves);
    target.semilandmarks = std::move(read.semilandmarks);
    target.positions = std::move(read.positions);
    target.deformed_positions = std::move(read.deformed_positions);
    target.sim_lad_positions = std::move(read.sim_lad_positions);
    target.sim_tps_positions = std::move(read.sim_tps_positions);
    target.sim_ssm_positions = std::move(read.sim_ssm_positions);
    target.aff_lad_positions = std::move(read.aff_lad_positions);
    target.aspect_lad_positions = std::move(read.aspect_lad_positions);
    target.normals = std::move(read.normals);
    target.deformed_normals = std::move(read.deformed_normals);
    target.triangles = std::move(read.triangles);
    target.selected = std::move(read.selected);
    target.matches.fussy = std::move(read.matches.fussy);
    target.on_rim = std::move(read.on_rim);
    target.rim_direction = std::move(read.rim_direction);
    target.matches.partner = std::move(read.matches.partner);
    target.matches.distance2 = std::move(read.matches.distance2);
    target.curvature = std::move(read.curvature);
    target.data = std::move(read.data);
    target.sigma = std::move(read.sigma);
    // The counts and flags are plain values and are copied; read is not to be used after this
    // call.
    target.rim_vertex_count = read.rim_vertex_count;
    target.vertex_count = read.vertex_count;
    target.normal_count = read.normal_count;
    target.triangle_count = read.triangle_count;
    target.lad_radius_hint = read.lad_radius_hint;
    target.shown = read.shown;
    target.reader_reset = read.reader_reset;
}
