/*
 * Builds the HR counterparts of the LR corresponding points. Each paired HR landcurve is resampled
 * from its control points to its LR partner's point count by resample_polyline. aligned_order then
 * picks the cyclic or reversed order that best matches the partner's points, read on the LR
 * surface as shown and mapped into HR coordinates by the file transform. Semilandmarks are mapped
 * the same way and projected onto the HR surface. Both rebuilds read the LR and HR surfaces and
 * the current transform from state and rewrite parts of the HR surface.
 */
#include "registration/tps_counterparts.h"

#include "registration/family_transform.h"
#include "registration/projection.h"
#include "state/working_state.h"
#include "surface/barycentric.h"

#include <cmath>
#include <cstdint>
#include <limits>

Point3 shown_position(const Surface& surface, const Landmark& point)
{
    // Starts from the stored position, which is what remains when interpolate_at_triangle finds no
    // triangle for the point.
    Point3 position = point.position;
    interpolate_at_triangle(surface.shown_positions(), point, position);
    return position;
}

std::vector<Point3> resample_polyline(const std::vector<Landmark>& control_points,
                                      std::size_t count)
{
    std::vector<Point3> points;
    if (control_points.empty() || count == 0)
        return points;
    // Total length of the open polyline; the closing segment of a closed curve is not added.
    double length = 0.0;
    for (std::size_t i = 0; i + 1 < control_points.size(); ++i)
        length +=
            std::sqrt(squared_distance(control_points[i].position, control_points[i + 1].position));
    // One point wanted: the first alone, the spacing beyond every segment.
    const double spacing = count > 1 ? length / static_cast<double>(count - 1)
                                     : std::numeric_limits<double>::infinity();
    double start = 0.0; // arc length at the start of the segment
    for (std::size_t i = 0; i + 1 < control_points.size() && points.size() < count; ++i) {
        const Point3& from = control_points[i].position;
        const Point3 along = control_points[i + 1].position - from;
        const double segment = std::sqrt(dot(along, along));
        const double end = start + segment;
        // Emits every sample whose arc length falls before this segment's end. Example: control
        // points at 0 and 10 along x, count 3: spacing is 5, so 0 and 5 come from the one segment,
        // 10 fails at < end, and the last control point supplies the third.
        for (;;) {
            const std::size_t k = points.size();
            // k == 0 is set apart because with count 1 the spacing is infinite and 0 * infinity
            // would be NaN.
            const double at = k == 0 ? 0.0 : static_cast<double>(k) * spacing;
            // A zero-length segment never passes this test (at >= start), so segment > 0 below.
            if (!(at < end) || k >= count)
                break;
            points.push_back(from + ((at - start) / segment) * along);
        }
        start = end;
    }
    // The final control point is added at most once, so a polyline of zero length yields one point
    // whatever count is.
    if (points.size() < count)
        points.push_back(control_points.back().position);
    return points;
}

std::vector<std::size_t> aligned_order(const std::vector<Point3>& targets,
                                       const std::vector<Point3>& resampled, bool closed)
{
    const auto x = static_cast<std::int64_t>(resampled.size());
    std::vector<std::size_t> order;
    if (x == 0)
        return order;
    const auto index = [x](std::int64_t u, std::int64_t k, std::int64_t d) {
        // Wraps into 0..x - 1 even for negative sums: with x = 5, u = 0, k = 2, d = -1 it gives
        // (-2 % 5 + 5) % 5 = 3.
        return static_cast<std::size_t>(((u + k * d) % x + x) % x);
    };
    // With no targets every cost is 0, so the first try, d = -1, wins.
    double best = std::numeric_limits<double>::infinity();
    std::int64_t best_u = 0, best_d = 1;
    for (const std::int64_t d : {-1, 1}) {
        // An open curve runs either from its first point forwards or from its last backwards.
        const std::int64_t first = closed ? 0 : (d < 0 ? x - 1 : 0);
        const std::int64_t last = closed ? x - 1 : first;
        for (std::int64_t u = first; u <= last; ++u) {
            double cost = 0.0;
            for (std::size_t k = 0; k < targets.size(); ++k)
                cost += std::sqrt(squared_distance(
                    targets[k], resampled[index(u, static_cast<std::int64_t>(k), d)]));
            if (cost < best) {
                best = cost;
                best_u = u;
                best_d = d;
            }
        }
    }
    // The order covers all x points of resampled, whatever the length of targets.
    for (std::int64_t k = 0; k < x; ++k)
        order.push_back(index(best_u, k, best_d));
    return order;
}

bool rebuild_hr_landcurve_points(WorkingState& state, bool only_changed)
{
    const Surface& lr = *state.lr_surface;
    Surface& hr = *state.hr_surface;
    // Computed once and used for every curve.
    const Matrix4 lr_to_hr = lr_to_hr_file_transform(lr, hr, state.current_transform);
    bool rebuilt = false;
    for (Landcurve& curve : hr.landcurves) {
        if (curve.partner < 0 || static_cast<std::size_t>(curve.partner) >= lr.landcurves.size())
            continue;
        const Landcurve& partner = lr.landcurves[static_cast<std::size_t>(curve.partner)];
        // Only counts are compared, so a curve whose count already matches keeps its points even
        // if its control points or partner moved.
        if (only_changed && curve.points.size() == partner.points.size())
            continue;
        const std::vector<Point3> resampled =
            resample_polyline(curve.control_points, partner.points.size());
        std::vector<Point3> targets;
        targets.reserve(partner.points.size());
        for (const Landmark& point : partner.points)
            targets.push_back(transformed(lr_to_hr, shown_position(lr, point)));
        // The old points are dropped; each new Landmark gets only a position, its other fields
        // keeping their defaults.
        curve.points.clear();
        for (const std::size_t i : aligned_order(targets, resampled, curve.closed)) {
            Landmark point;
            point.position = resampled[i];
            curve.points.push_back(point);
        }
        rebuilt = true;
    }
    // Copied even when no curve was rebuilt.
    hr.curve_point_pair_count = lr.curve_point_pair_count;
    return rebuilt;
}

bool rebuild_hr_semilandmarks(WorkingState& state, bool only_changed)
{
    const Surface& lr = *state.lr_surface;
    Surface& hr = *state.hr_surface;
    // A matching count skips the rebuild however the LR semilandmarks moved.
    if (only_changed && hr.semilandmarks.size() == lr.semilandmarks.size())
        return false;
    const Matrix4 lr_to_hr = lr_to_hr_file_transform(lr, hr, state.current_transform);
    // Cleared first, so HR ends with one projected point per LR semilandmark, in LR order.
    hr.semilandmarks.clear();
    for (const Landmark& semilandmark : lr.semilandmarks)
        hr.semilandmarks.push_back(project_onto_surface(
            state, hr, transformed(lr_to_hr, shown_position(lr, semilandmark))));
    return true;
}
