// Finding the point of a landcurve's polyline nearest to a point: the scan over every segment,
// and, without trying every segment, the segments filed in a tree of boxes, searched nearest box
// first. The tree answers exactly as the scan: the same candidate point is computed for each
// segment it tries, the boxes only pass over segments that cannot come nearer, and ties go to
// the first segment as in the scan.
#pragma once

#include "surface/surface.h"

#include <array>
#include <cstdint>
#include <vector>

// The number of segments of the polyline through n points: n on a closed curve (the last back
// to the first), n - 1 on an open one.
std::size_t curve_segment_count(std::size_t n, bool closed);

// The point of segment i of the polyline through the positions of points nearest to point, with
// the segment's parameter clamped as find_closest_point_on_curve describes (the first and last
// segments of an open curve of more than one segment extend beyond its ends). False for a
// segment of zero length, which has no such point.
bool curve_segment_candidate(const std::vector<Landmark>& points, bool closed, std::size_t i,
                             const Point3& point, Point3& candidate);

// The first of points nearest to point (within 1e10), as a Landmark with only its position set;
// the origin when none is. What a curve without a segment of non-zero length snaps to.
Landmark nearest_curve_point(const std::vector<Landmark>& points, const Point3& point);

// The point of the polyline through the positions of points nearest to point, as a Landmark
// with only its position set. A closed curve runs back from the last point to the first; an
// open one extends beyond its first and last points along its end segments, unless it is a
// single segment, which is clamped at both ends. Segments of zero length are passed over; when
// no segment is left, the nearest of the points (none: the origin).
Landmark find_closest_point_on_curve(const std::vector<Landmark>& points, bool closed,
                                     const Point3& point);

// The segments of one curve's polyline, for many queries against the same points. Refers to
// nothing: the points are passed to each query and must be the ones it was built from.
class CurveSegmentTree {
public:
    CurveSegmentTree(const std::vector<Landmark>& points, bool closed);

    // find_closest_point_on_curve(points, closed, point), the same to the bit.
    Landmark closest(const std::vector<Landmark>& points, const Point3& point) const;

    // Segments whose candidate a query has computed since the tree was built (for tests that
    // check the work a query does).
    std::uint64_t candidates_tried() const { return candidates_tried_; }

private:
    struct Node {
        std::array<double, 3> low{};
        std::array<double, 3> high{};
        std::uint32_t begin = 0; // of its segments in segments_
        std::uint32_t end = 0;
        std::int32_t left = -1; // the children; -1 for a leaf
        std::int32_t right = -1;
    };

    std::int32_t build(const std::vector<Landmark>& points, std::uint32_t begin, std::uint32_t end);

    bool closed_ = false;
    bool is_usable_ = false;                  // false: every query scans all segments
    double margin_ = 0.0;                     // by which every box is widened
    std::vector<std::uint32_t> segments_;     // filed in the tree
    std::vector<std::uint32_t> always_tried_; // the unbounded ends of an open curve
    std::vector<Node> nodes_;
    mutable std::uint64_t candidates_tried_ = 0;
};
