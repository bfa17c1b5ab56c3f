#include "registration/lad_neighbours.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// A cell is never narrower than the largest extent over this, so a tiny radius cannot make the
// cell keys overflow.
constexpr double most_cells_per_axis = 1000.0;
// Cells a little wider than the radius keep two points closer than the radius in adjacent
// cells even when the division that bins them rounds.
constexpr double cell_margin = 1.0 + 1e-9;

} // namespace

LadNeighbourhoods::LadNeighbourhoods(std::vector<Point3> positions, double radius)
    : positions_(std::move(positions)), radius_(radius)
{
    if (!(radius_ > 0.0))
        return;
    constexpr double most = std::numeric_limits<double>::max();
    Point3 high{-most, -most, -most};
    origin_ = {most, most, most};
    for (const Point3& p : positions_)
        if (is_finite(p)) {
            origin_ = {std::min(origin_.x, p.x), std::min(origin_.y, p.y),
                       std::min(origin_.z, p.z)};
            high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
        }
    const std::array<double, 3> extent = {high.x - origin_.x, high.y - origin_.y,
                                          high.z - origin_.z};
    const double largest = std::max({0.0, extent[0], extent[1], extent[2]});
    edge_ = std::max(radius_ * cell_margin, largest / most_cells_per_axis);
    for (std::size_t axis = 0; axis < 3; ++axis)
        counts_[axis] =
            static_cast<std::int64_t>(std::floor(std::max(0.0, extent[axis]) / edge_)) + 1;

    entries_.reserve(positions_.size());
    for (std::size_t i = 0; i < positions_.size(); ++i)
        if (is_finite(positions_[i]))
            entries_.emplace_back(key(cell_of(positions_[i])), static_cast<std::int32_t>(i));
    std::sort(entries_.begin(), entries_.end());
}

void LadNeighbourhoods::clear()
{
    // Assigning a default-made set frees the arrays, which clear() on them would keep.
    *this = LadNeighbourhoods();
}

std::array<std::int64_t, 3> LadNeighbourhoods::cell_of(const Point3& p) const
{
    const double offsets[3] = {p.x - origin_.x, p.y - origin_.y, p.z - origin_.z};
    std::array<std::int64_t, 3> cell{};
    for (std::size_t axis = 0; axis < 3; ++axis) {
        const auto c = static_cast<std::int64_t>(std::floor(offsets[axis] / edge_));
        cell[axis] = std::clamp<std::int64_t>(c, 0, counts_[axis] - 1);
    }
    return cell;
}

std::int64_t LadNeighbourhoods::key(const std::array<std::int64_t, 3>& cell) const
{
    return (cell[0] * counts_[1] + cell[1]) * counts_[2] + cell[2];
}

void LadNeighbourhoods::find(std::size_t vertex, std::vector<std::int32_t>& list) const
{
    list.clear();
    const Point3& p = positions_[vertex];
    if (!(radius_ > 0.0) || !is_finite(p))
        return;
    const std::array<std::int64_t, 3> centre = cell_of(p);
    for (std::int64_t dx = -1; dx <= 1; ++dx)
        for (std::int64_t dy = -1; dy <= 1; ++dy)
            for (std::int64_t dz = -1; dz <= 1; ++dz) {
                const std::array<std::int64_t, 3> cell = {centre[0] + dx, centre[1] + dy,
                                                          centre[2] + dz};
                bool inside = true;
                for (std::size_t axis = 0; axis < 3; ++axis)
                    inside = inside && cell[axis] >= 0 && cell[axis] < counts_[axis];
                if (!inside)
                    continue;
                const std::int64_t k = key(cell);
                auto it = std::lower_bound(
                    entries_.begin(), entries_.end(),
                    std::pair{k, std::numeric_limits<std::int32_t>::min()});
                for (; it != entries_.end() && it->first == k; ++it)
                    if (std::sqrt(squared_distance(
                            p, positions_[static_cast<std::size_t>(it->second)])) < radius_)
                        list.push_back(it->second);
            }
    std::sort(list.begin(), list.end());
}
