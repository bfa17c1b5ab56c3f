// The neighbourhoods of the local affine deformation: for every LR vertex the vertices within
// the LAD sphere radius of it.
#pragma once

#include "surface/point3.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

// The neighbourhoods found on one set of positions, each list found when it is read. With the
// usual radius, a tenth of the surface's extent, each list holds a fixed share of all vertices,
// so the lists of every vertex together grow with the square of the vertex count (gigabytes at
// 164k vertices); what is kept here, the positions and their cells, grows with the count.
//
// The list of vertex i: the indices of every vertex whose distance to it is strictly below the
// radius (millimetres), i itself included, in ascending order: the same as comparing every
// pair. A radius of 0 or less (or NaN) gives empty lists, and a vertex with a non-finite
// coordinate is nobody's neighbour, its own list empty.
class LadNeighbourhoods {
public:
    LadNeighbourhoods() = default;
    // The neighbourhoods of positions, which are copied: the lists stay those of these
    // positions however the surface moves on.
    LadNeighbourhoods(std::vector<Point3> positions, double radius);

    // The vertex count of the positions they were found on; 0 when none were.
    std::size_t size() const { return positions_.size(); }
    bool is_empty() const { return positions_.empty(); }
    // Frees everything, as a default-made set.
    void clear();

    // Writes the list of vertex into list (its old contents replaced); vertex < size().
    void find(std::size_t vertex, std::vector<std::int32_t>& list) const;

private:
    std::array<std::int64_t, 3> cell_of(const Point3& p) const;
    std::int64_t key(const std::array<std::int64_t, 3>& cell) const;

    std::vector<Point3> positions_;
    double radius_ = 0.0;
    // Squared distances below the first are within the radius, above the second beyond it.
    double surely_inside2_ = 0.0;
    double surely_outside2_ = std::numeric_limits<double>::infinity();
    // Cubic cells at least radius wide over the finite positions: only the 27 cells around a
    // vertex can hold its neighbours.
    Point3 origin_{};
    double edge_ = 1.0;
    std::array<std::int64_t, 3> counts_{1, 1, 1};
    // Every finite position by (cell key, vertex index): each cell is one run of ascending
    // vertex indices, its positions side by side, so that a search reads them in order.
    std::vector<std::int64_t> cell_keys_;
    std::vector<std::int32_t> cell_vertices_;
    std::vector<Point3> cell_positions_;
};
