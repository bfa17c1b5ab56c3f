/*
 * Sets up, empties and resets the per-vertex arrays and working records of a Surface.
 * allocate_vertex_arrays gives six arrays their start values, and release_vertex_arrays frees all
 * nine together with their memory. clear releases them first and then empties the shapes, normals,
 * triangles and annotations, restoring the counters and flags to their start values.
 */
#include "surface/surface.h"

void Surface::allocate_vertex_arrays()
{
    const auto n = static_cast<std::size_t>(vertex_count);
    selected.assign(n, 0);
    on_rim.assign(n, 0);
    matches.partner.assign(n, 0);
    matches.distance2.assign(n, missing_value);
    matches.fussy.assign(n, 0);
    curvature.assign(n, 0.0);
}

void Surface::fill_default_data()
{
    const std::size_t n = data_count();
    // Only empty arrays get defaults, so loaded values are kept.
    if (data.empty())
        data.assign(n, 0.0);
    if (sigma.empty())
        sigma.assign(sigma_count(), 1.0);
}

void Surface::release_vertex_arrays()
{
    for (auto* bytes : {&selected, &matches.fussy, &on_rim})
        std::vector<std::uint8_t>().swap(*bytes);
    std::vector<Point3>().swap(rim_direction);
    std::vector<std::int64_t>().swap(matches.partner);
    for (auto* values : {&matches.distance2, &curvature, &data, &sigma})
        std::vector<double>().swap(*values);
}

void Surface::clear()
{
    // The per-vertex arrays are already empty when vertex_count is 0, so releasing is only needed
    // otherwise.
    if (vertex_count != 0)
        release_vertex_arrays();
    for (auto* shape : {&positions, &deformed_positions, &sim_lad_positions, &aff_lad_positions,
                        &aspect_lad_positions, &sim_tps_positions, &sim_ssm_positions})
        shape->clear();
    vertex_count = 0;
    rim_vertex_count = 0;
    landmark_pair_count = 0;
    curve_point_pair_count = 0;
    landmarks_changed = true;
    landmarks_repeated = false;
    normals.clear();
    deformed_normals.clear();
    normal_count = 0;
    triangles.clear();
    triangle_count = 0;
    rim_band.clear();
    smoothing_steps = 0;
    hr_smoothing_steps = 0;
    landmarks.clear();
    semilandmarks.clear();
    landcurves.clear();
    reader_reset = true;
    matches.invalidate();
    lad_radius_hint = -1.0;
    shown = ShownShape::as_read;
}
