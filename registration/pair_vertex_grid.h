// The vertex grid of the loaded pair, kept in the working state: building it from the HR surface
// and finding a surface's vertex nearest to a point.
#pragma once

#include "registration/vertex_grid.h"

#include <cstdint>

struct Point3;
struct Surface;
struct WorkingState;

// Fills state.vertex_grid from the HR shown positions, sets state.grid_cell_size (the largest
// HR bounding-box extent / 100, at least smallest_grid_cell_size) and state.range_units, and
// returns the slider scale for the caller to apply. Replaces any previous grid.
SearchRangeScale build_vertex_grid(WorkingState& state);

// Index of the vertex of surface nearest to point (in that surface's file coordinates). The
// LR record is searched by brute force over its positions as read; the HR record through the
// grid over its shown positions, never farther than 15 cells along an axis. Ties go to the
// first met: the lower index (LR), the earlier table row and then the lower index (HR).
// 0 when nothing is found.
std::int32_t find_closest_vertex(const WorkingState& state, const Surface& surface,
                                 const Point3& point);
