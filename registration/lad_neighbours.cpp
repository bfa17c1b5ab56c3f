#include "registration/lad_neighbours.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {

// A cell is never narrower than the largest extent over this, so a tiny radius cannot make the
// cell keys overflow.
constexpr double most_cells_per_axis = 1000.0;
// Cells a little wider than the radius keep two points closer than the radius in adjacent
// cells even when the division that bins them rounds.
constexpr double cell_margin = 1.0 + 1e-9;
// Squared distances this far (relatively) from the squared radius decide the comparison with
// the radius without a square root, by a margin far beyond rounding; only those between take
// one. Below the smallest normal squared radius every comparison takes it.
constexpr double squared_band = 1e-9;
constexpr double smallest_banded_square = 1e-280;

} // namespace

LadNeighbourhoods::LadNeighbourhoods(std::vector<Point3> positions, double radius)
    : positions_(std::move(positions)), radius_(radius)
{
    if (!(radius_ > 0.0))
        return;
    const double square = radius_ * radius_;
    if (square >= smallest_banded_square) {
        surely_inside2_ = square * (1.0 - squared_band);
        surely_outside2_ = square * (1.0 + squared_band);
    }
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

    std::vector<std::pair<std::int64_t, std::int32_t>> entries;
    entries.reserve(positions_.size());
    for (std::size_t i = 0; i < positions_.size(); ++i)
        if (is_finite(positions_[i]))
            entries.emplace_back(key(cell_of(positions_[i])), static_cast<std::int32_t>(i));
    std::sort(entries.begin(), entries.end());
    cell_keys_.reserve(entries.size());
    cell_vertices_.reserve(entries.size());
    cell_positions_.reserve(entries.size());
    for (const auto& [cell_key, vertex] : entries) {
        cell_keys_.push_back(cell_key);
        cell_vertices_.push_back(vertex);
        cell_positions_.push_back(positions_[static_cast<std::size_t>(vertex)]);
    }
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
    // The neighbours are marked one bit per vertex and read out in index order, which costs
    // far less than sorting them. Every bit is clear between calls.
    thread_local std::vector<std::uint64_t> marks;
    const std::size_t words = (positions_.size() + 63) / 64;
    if (marks.size() < words)
        marks.resize(words, 0);
    std::size_t first_word = words;
    std::size_t last_word = 0;
    std::size_t count = 0;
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
                auto e = static_cast<std::size_t>(
                    std::lower_bound(cell_keys_.begin(), cell_keys_.end(), k) - cell_keys_.begin());
                for (; e < cell_keys_.size() && cell_keys_[e] == k; ++e) {
                    const double d2 = squared_distance(p, cell_positions_[e]);
                    // As sqrt(d2) < radius, which decides the few near the radius itself.
                    if (d2 < surely_inside2_ ||
                        (!(d2 > surely_outside2_) && std::sqrt(d2) < radius_)) {
                        const auto v = static_cast<std::size_t>(cell_vertices_[e]);
                        marks[v / 64] |= std::uint64_t{1} << (v % 64);
                        first_word = std::min(first_word, v / 64);
                        last_word = std::max(last_word, v / 64);
                        ++count;
                    }
                }
            }
    if (count == 0)
        return;
    try {
        list.reserve(count);
    } catch (...) {
        std::fill(marks.begin() + static_cast<std::ptrdiff_t>(first_word),
                  marks.begin() + static_cast<std::ptrdiff_t>(last_word) + 1, 0);
        throw;
    }
    for (std::size_t w = first_word; w <= last_word; ++w) {
        for (std::uint64_t bits = marks[w]; bits != 0; bits &= bits - 1)
            list.push_back(static_cast<std::int32_t>(
                64 * w + static_cast<std::size_t>(__builtin_ctzll(bits))));
        marks[w] = 0;
    }
}
