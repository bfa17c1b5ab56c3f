#include "registration/curve_segment_tree.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Segments per leaf: few enough that a query near the curve tries a handful.
constexpr std::uint32_t leaf_size = 4;

double coordinate(const Point3& p, std::size_t axis)
{
    return axis == 0 ? p.x : axis == 1 ? p.y : p.z;
}

} // namespace

std::size_t curve_segment_count(std::size_t n, bool closed)
{
    return closed ? n : (n == 0 ? 0 : n - 1);
}

bool curve_segment_candidate(const std::vector<Landmark>& points, bool closed, std::size_t i,
                             const Point3& point, Point3& candidate)
{
    const std::size_t n = points.size();
    const std::size_t segments = curve_segment_count(n, closed);
    const Point3& from = points[i].position;
    const Point3 along = points[(i + 1) % n].position - from;
    const double length2 = dot(along, along);
    if (length2 == 0.0)
        return false;
    double o = dot(point - from, along) / length2;
    // An open curve goes on beyond its two ends.
    const bool open_start = !closed && i == 0 && segments > 1;
    const bool open_end = !closed && i + 1 == segments && segments > 1;
    if (!open_start && o < 0.0)
        o = 0.0;
    if (!open_end && o > 1.0)
        o = 1.0;
    candidate = from + o * along;
    return true;
}

CurveSegmentTree::CurveSegmentTree(const std::vector<Landmark>& points, bool closed)
    : closed_(closed)
{
    const std::size_t n = points.size();
    const std::size_t segments = curve_segment_count(n, closed);
    double scale = 0.0;
    for (const Landmark& p : points) {
        if (!is_finite(p.position))
            return; // distances that are not numbers: left to the scan
        scale = std::max(
            {scale, std::fabs(p.position.x), std::fabs(p.position.y), std::fabs(p.position.z)});
    }
    if (segments > std::numeric_limits<std::int32_t>::max())
        return;
    // A candidate lies between its segment's ends up to a few units in the last place of the
    // coordinates; the boxes are widened by far more.
    margin_ = 1e-12 * scale;
    for (std::size_t i = 0; i < segments; ++i) {
        const bool unbounded = !closed && segments > 1 && (i == 0 || i + 1 == segments);
        const Point3 along = points[(i + 1) % n].position - points[i].position;
        if (unbounded)
            always_tried_.push_back(static_cast<std::uint32_t>(i));
        else if (dot(along, along) != 0.0)
            segments_.push_back(static_cast<std::uint32_t>(i));
    }
    nodes_.reserve(2 * (segments_.size() / leaf_size + 1));
    if (!segments_.empty())
        build(points, 0, static_cast<std::uint32_t>(segments_.size()));
    is_usable_ = true;
}

std::int32_t CurveSegmentTree::build(const std::vector<Landmark>& points, std::uint32_t begin,
                                     std::uint32_t end)
{
    const std::size_t n = points.size();
    Node node;
    node.begin = begin;
    node.end = end;
    node.low.fill(std::numeric_limits<double>::infinity());
    node.high.fill(-std::numeric_limits<double>::infinity());
    std::array<double, 3> middle_low = node.low, middle_high = node.high;
    for (std::uint32_t s = begin; s < end; ++s) {
        const Point3& a = points[segments_[s]].position;
        const Point3& b = points[(segments_[s] + 1) % n].position;
        for (std::size_t axis = 0; axis < 3; ++axis) {
            const double x = coordinate(a, axis), y = coordinate(b, axis);
            node.low[axis] = std::min({node.low[axis], x, y});
            node.high[axis] = std::max({node.high[axis], x, y});
            const double middle = 0.5 * (x + y);
            middle_low[axis] = std::min(middle_low[axis], middle);
            middle_high[axis] = std::max(middle_high[axis], middle);
        }
    }
    for (std::size_t axis = 0; axis < 3; ++axis) {
        node.low[axis] -= margin_;
        node.high[axis] += margin_;
    }
    const auto id = static_cast<std::int32_t>(nodes_.size());
    nodes_.push_back(node);
    if (end - begin <= leaf_size)
        return id;
    // Halve at the median of the segments' middles along the axis they spread most along.
    std::size_t axis = 0;
    for (std::size_t a = 1; a < 3; ++a)
        if (middle_high[a] - middle_low[a] > middle_high[axis] - middle_low[axis])
            axis = a;
    const std::uint32_t half = begin + (end - begin) / 2;
    const auto middle_of = [&](std::uint32_t s) {
        return coordinate(points[s].position, axis) +
               coordinate(points[(s + 1) % n].position, axis);
    };
    std::nth_element(segments_.begin() + begin, segments_.begin() + half, segments_.begin() + end,
                     [&](std::uint32_t s, std::uint32_t t) {
                         const double ms = middle_of(s), mt = middle_of(t);
                         return ms < mt || (ms == mt && s < t);
                     });
    const std::int32_t left = build(points, begin, half);
    const std::int32_t right = build(points, half, end);
    nodes_[static_cast<std::size_t>(id)].left = left;
    nodes_[static_cast<std::size_t>(id)].right = right;
    return id;
}

Landmark nearest_curve_point(const std::vector<Landmark>& points, const Point3& point)
{
    Landmark result;
    double best = missing_value;
    for (const Landmark& p : points) {
        const double distance = std::sqrt(squared_distance(point, p.position));
        if (distance < best) {
            best = distance;
            result.position = p.position;
        }
    }
    return result;
}

Landmark find_closest_point_on_curve(const std::vector<Landmark>& points, bool closed,
                                     const Point3& point)
{
    Landmark result;
    double best = missing_value;
    bool found = false;
    const std::size_t segments = curve_segment_count(points.size(), closed);
    for (std::size_t i = 0; i < segments; ++i) {
        Point3 candidate;
        if (!curve_segment_candidate(points, closed, i, point, candidate))
            continue;
        const double distance = std::sqrt(squared_distance(point, candidate));
        if (distance < best) {
            best = distance;
            result.position = candidate;
            found = true;
        }
    }
    // Coincident points (a curve picked twice at one place) leave no segment: a working point
    // then goes to the nearest point rather than to the origin.
    return found ? result : nearest_curve_point(points, point);
}

Landmark CurveSegmentTree::closest(const std::vector<Landmark>& points, const Point3& point) const
{
    if (!is_usable_ || !is_finite(point))
        return find_closest_point_on_curve(points, closed_, point);
    Landmark result;
    double best = missing_value;
    std::size_t best_segment = 0;
    bool found = false;
    // The scan keeps the first of equally near candidates: here the lowest segment number.
    const auto try_segment = [&](std::uint32_t i) {
        Point3 candidate;
        if (!curve_segment_candidate(points, closed_, i, point, candidate))
            return;
        ++candidates_tried_;
        const double distance = std::sqrt(squared_distance(point, candidate));
        if (distance < best || (found && distance == best && i < best_segment)) {
            best = distance;
            best_segment = i;
            result.position = candidate;
            found = true;
        }
    };
    for (const std::uint32_t i : always_tried_)
        try_segment(i);
    // How near a box lets a candidate come: computed as a candidate's distance is, from gaps no
    // larger than the candidate's own, so it is never above that distance; the factor leaves
    // room for rounding all the same.
    const auto reach = [&](const Node& node) {
        const double p[3] = {point.x, point.y, point.z};
        double gap[3];
        for (std::size_t axis = 0; axis < 3; ++axis)
            gap[axis] = p[axis] < node.low[axis]    ? node.low[axis] - p[axis]
                        : p[axis] > node.high[axis] ? p[axis] - node.high[axis]
                                                    : 0.0;
        const Point3 g{gap[0], gap[1], gap[2]};
        return std::sqrt(dot(g, g)) * (1.0 - 1e-9);
    };
    std::vector<std::int32_t> pending;
    if (!nodes_.empty())
        pending.push_back(0);
    while (!pending.empty()) {
        const Node& node = nodes_[static_cast<std::size_t>(pending.back())];
        pending.pop_back();
        if (reach(node) > best)
            continue;
        if (node.left < 0) {
            for (std::uint32_t s = node.begin; s < node.end; ++s)
                try_segment(segments_[s]);
            continue;
        }
        // The nearer child is searched first, so that the farther one is more often passed over.
        const Node& left = nodes_[static_cast<std::size_t>(node.left)];
        const Node& right = nodes_[static_cast<std::size_t>(node.right)];
        const bool left_first = reach(left) <= reach(right);
        pending.push_back(left_first ? node.right : node.left);
        pending.push_back(left_first ? node.left : node.right);
    }
    return found ? result : nearest_curve_point(points, point);
}
