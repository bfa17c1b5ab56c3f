/*
 * Builds the vertex grid over the HR surface and finds closest vertices: through that grid for any
 * surface but LR, by scanning every LR position otherwise.
 */
#include "registration/pair_vertex_grid.h"

#include "registration/vertex_grid_walk.h"
#include "state/working_state.h"

SearchRangeScale build_vertex_grid(WorkingState& state)
{
    const SearchRangeScale scale =
        fill_vertex_grid(*state.hr_surface, state.vertex_grid, state.grid_cell_size);
    // search_range_squared divides the slider value by these units, so search ranges follow the
    // latest grid.
    state.range_units = scale.units;
    return scale;
}

std::int32_t find_closest_vertex(const WorkingState& state, const Surface& surface,
                                 const Point3& point)
{
    if (&surface != state.lr_surface)
        return closest_grid_vertex(state.vertex_grid, state.grid_cell_size, surface, point);
    double best = missing_value;
    std::int64_t result = 0;
    const std::vector<Point3>& positions = surface.positions;
    // Strict < keeps the lowest index on ties; with no positions the answer stays vertex 0.
    for (std::size_t v = 0; v < positions.size(); ++v) {
        const double s = squared_distance(point, positions[v]);
        if (s < best) {
            best = s;
            result = static_cast<std::int64_t>(v);
        }
    }
    return static_cast<std::int32_t>(result);
}
