/*
 * Supports the walk over the vertex grid used by nearest-vertex searches. base_cell and
 * walk_geometry turn a query point into its starting cell and per-axis rounding margins.
 * walk_tables holds, once built, the cell offset table with each row's step in cell numbers, its
 * reach and the rank of every offset. SubCellGaps gives squared distances from the point to the
 * slabs of a split cell, and WalkStart::find places a vertex known beforehand in the walk order.
 * closest_grid_vertex runs the walk and keeps the nearest vertex found.
 */
#include "registration/vertex_grid_walk.h"

#include "surface/surface.h"

namespace {

using vertex_grid_detail::slab_gap2;
using vertex_grid_detail::table_reach;

constexpr double infinity = std::numeric_limits<double>::infinity();
// Index of the outermost cell on an axis, whose outer slab stretches to infinity because points
// beyond the box are filed there.
constexpr std::int64_t last_cell = VertexGrid::cells_per_axis - 1;

} // namespace

namespace vertex_grid_detail {

// Fails for offsets out of reach, NaN included since NaN fails both comparisons; on failure cell
// may already hold the earlier axes.
bool base_cell(const Point3& origin, double cell_size, const Point3& point,
               std::array<std::int64_t, 3>& cell)
{
    const double offsets[3] = {(point.x - origin.x) / cell_size, (point.y - origin.y) / cell_size,
                               (point.z - origin.z) / cell_size};
    // trunc(q) lies in -15..114, the cells from which some row reaches the grid, exactly when
    // q lies in (-16, 115).
    constexpr double low = -table_reach - 1;
    // 115 = 100 + 15: trunc(114.9) = 114 is the farthest cell from which a row of reach 15 gets
    // back to cell 99.
    constexpr double high = VertexGrid::cells_per_axis + table_reach;
    for (int axis = 0; axis < 3; ++axis) {
        if (!(offsets[axis] > low && offsets[axis] < high))
            return false;
        cell[static_cast<std::size_t>(axis)] = static_cast<std::int64_t>(offsets[axis]);
    }
    return true;
}

WalkGeometry walk_geometry(const Point3& origin, double cell_size, const Point3& point)
{
    // Example margin: origin 0, point 50, cell size 1 gives 1e-9 * (0 + 50 + 101) = 1.51e-7 on
    // that axis.
    WalkGeometry geometry;
    geometry.origin = {origin.x, origin.y, origin.z};
    geometry.point = {point.x, point.y, point.z};
    geometry.cell_size = cell_size;
    // SubCellGaps multiplies by this reciprocal instead of dividing.
    geometry.per_cell_size = 1.0 / cell_size;
    // Filing and the bounds round differently; 1e-9 of the magnitudes involved is far more
    // than either rounding and far less than any cell that matters.
    for (std::size_t axis = 0; axis < 3; ++axis)
        geometry.margin[axis] = 1e-9 * (std::fabs(geometry.origin[axis]) +
                                        std::fabs(geometry.point[axis]) + 101.0 * cell_size);
    return geometry;
}

const WalkTables& walk_tables()
{
    // Built once, on the first call.
    static const WalkTables tables = [] {
        WalkTables result;
        result.rows = &cell_offset_table();
        result.ranks.resize(result.rows->size());
        for (std::size_t r = 0; r < result.rows->size(); ++r) {
            const CellOffset& row = (*result.rows)[r];
            // Base cell number plus step is the offset cell's number when that cell lies in the
            // grid: (1, 0, 0) adds 10,000, (0, 0, -1) subtracts 1.
            result.steps.push_back((row.dx * VertexGrid::cells_per_axis + row.dy) *
                                       VertexGrid::cells_per_axis +
                                   row.dz);
            // Reach is the largest absolute component, at most 15, so it fits a byte.
            result.reaches.push_back(static_cast<std::uint8_t>(
                std::max({std::abs(row.dx), std::abs(row.dy), std::abs(row.dz)})));
            // Keyed in base 31 from (dx + 15, dy + 15, dz + 15); (0, 0, 0) has key (15 * 31 + 15)
            // * 31 + 15 = 14,895. The 29,791 row numbers fit in 16 bits.
            result.ranks[static_cast<std::size_t>(
                ((row.dx + table_reach) * 31 + row.dy + table_reach) * 31 + row.dz + table_reach)] =
                static_cast<std::uint16_t>(r);
        }
        return result;
    }();
    return tables;
}

SubCellGaps::SubCellGaps(const WalkGeometry& geometry, std::int64_t cell, int s)
    : geometry_(geometry), s_(s), width_(1.0 / s)
{
    constexpr std::int64_t n = VertexGrid::cells_per_axis;
    // Splits cell number (i * 100 + j) * 100 + k back into i, j and k.
    cell_ = {cell / (n * n), cell / n % n, cell % n};
    for (std::size_t axis = 0; axis < 3; ++axis) {
        // The slab the point falls into, or the outermost on its side; then down the gaps to
        // the smallest, in case rounding put the point one slab off.
        const double t = ((geometry.point[axis] - geometry.origin[axis]) * geometry.per_cell_size -
                          static_cast<double>(cell_[axis])) *
                         s;
        // Clamped to 0..s - 1, a NaN t failing both tests and giving 0. Example: s = 4, t = 2.7
        // gives slab 2; t = -0.3 gives slab 0.
        int a = t >= static_cast<double>(s - 1) ? s - 1 : t > 0.0 ? static_cast<int>(t) : 0;
        low_[axis] = high_[axis] = a;
        gaps_[axis][static_cast<std::size_t>(a)] = work_out(axis, a);
        // The descents move only while a neighbour's gap is strictly smaller, so of equal gaps the
        // slab first reached stays nearest.
        while (a > 0 && gap(axis, a - 1) < gap(axis, a))
            --a;
        while (a < s - 1 && gap(axis, a + 1) < gap(axis, a))
            ++a;
        nearest_[axis] = a;
    }
}

double SubCellGaps::work_out(std::size_t axis, int a) const
{
    const double c = geometry_.cell_size;
    const double o = geometry_.origin[axis];
    const auto i = static_cast<double>(cell_[axis]);
    // The first slab of cell 0 and the last of cell 99 reach to infinity, matching the clamped
    // filing, so a point beyond the box has gap 0 there.
    const double low = cell_[axis] == 0 && a == 0 ? -infinity : o + (i + a * width_) * c;
    const double high =
        cell_[axis] == last_cell && a == s_ - 1 ? infinity : o + (i + (a + 1) * width_) * c;
    return slab_gap2(geometry_.point[axis], low, high, geometry_.margin[axis]);
}

} // namespace vertex_grid_detail

bool WalkStart::find(std::int64_t k, WalkPlace& place) const
{
    // An index outside the grid's vertices gives no place.
    if (k < 0 || static_cast<std::size_t>(k) >= grid.vertex_cells.size())
        return false;
    constexpr std::int64_t n = VertexGrid::cells_per_axis;
    const std::int64_t cell = grid.vertex_cells[static_cast<std::size_t>(k)];
    const std::int64_t offsets[3] = {cell / (n * n) - base[0], cell / n % n - base[1],
                                     cell % n - base[2]};
    std::int64_t key = 0;
    for (const std::int64_t offset : offsets) {
        // A cell more than 15 away on any axis has no table row, so the vertex cannot be placed in
        // the walk order.
        if (offset < -table_reach || offset > table_reach)
            return false;
        key = key * 31 + offset + table_reach;
    }
    const vertex_grid_detail::WalkTables& tables = vertex_grid_detail::walk_tables();
    place.rank = tables.ranks[static_cast<std::size_t>(key)];
    place.bound2 = place.rank < vertex_grid_detail::block_rows
                       ? 0.0
                       : vertex_grid_detail::row_bound2((*tables.rows)[place.rank], cell_size);
    // Reads the grid's copy of the position through vertex_entries, with no search of the cell.
    place.position = &grid.cell_positions[grid.vertex_entries[static_cast<std::size_t>(k)]];
    return true;
}

std::int32_t closest_grid_vertex(const VertexGrid& grid, double cell_size, const Surface& hr,
                                 const Point3& point)
{
    double best = missing_value;
    // Stays 0 when no run gives a vertex, and 0 is returned then.
    std::int64_t result = 0;
    WalkOrderTie best_place;
    grid.walk(hr.bbox_min, cell_size, point, best, [&](const GridWalkRow& row) {
        // A cell whose lower bound exceeds best cannot hold a nearer vertex; true keeps the walk
        // going, which stops by itself once row bounds pass best.
        if (row.cell_distance2 > best)
            return true; // nothing nearer in this cell
        row.for_each_run(best, [&](const std::int64_t* indices, const Point3* positions,
                                   std::size_t count) {
            // take_nearest_of_run lowers best and records index and row rank, the rank deciding
            // between equally near vertices.
            if (take_nearest_of_run(point, row.rank, indices, positions, count, best, best_place))
                result = best_place.index;
        });
        return true;
    });
    return static_cast<std::int32_t>(result);
}
