/*
 * Builds the status text for a picked point. value_text chooses by shading mode what is read at
 * the hit triangle's three corners, gathers one value per corner and hands the three to
 * interpolate_at_hit. probe_text then appends the nearest vertex. Corners lacking data, a match or
 * range give an "invalid", "unavailable" or ">" text instead of a number, and every number passes
 * through probe_number.
 */
#include "view/probe_text.h"

#include "base/c_locale.h"
#include "view/vertex_colour.h"

#include <cmath>
#include <functional>
#include <limits>

namespace {

std::size_t corner_index(const PickHit& hit, int corner)
{
    return static_cast<std::size_t>(hit.triangle[static_cast<std::size_t>(corner)]);
}

// The corners' entries of a per-vertex array; NaN for an entry the array does not hold.
std::array<double, 3> corner_values(const PickHit& hit, const std::vector<double>& values)
{
    std::array<double, 3> result{};
    for (int k = 0; k < 3; ++k) {
        const std::size_t i = corner_index(hit, k);
        // An index past the end of the array reads nothing: the corner gets NaN, which goes to the
        // caller in place of a value.
        result[static_cast<std::size_t>(k)] =
            i < values.size() ? values[i] : std::numeric_limits<double>::quiet_NaN();
    }
    return result;
}

bool all_corners(const PickHit& hit, const std::function<bool(std::size_t)>& test)
{
    for (int k = 0; k < 3; ++k)
        if (!test(corner_index(hit, k)))
            return false;
    return true;
}

// The LR value minus the HR value of its match at the three corners; false when a corner or
// its match has no data.
bool corner_differences(const PickHit& hit, const Surface& lr, const Surface& hr,
                        std::array<double, 3>& differences)
{
    for (int k = 0; k < 3; ++k) {
        const std::size_t i = corner_index(hit, k);
        // A negative j means the LR vertex has no HR match; it is tested before j is cast to an
        // index.
        const std::int64_t j = matched_hr_vertex(lr, hr, i);
        if (j < 0 || !vertex_has_data(lr, i) || !vertex_has_data(hr, static_cast<std::size_t>(j)))
            return false;
        differences[static_cast<std::size_t>(k)] =
            lr.data_at(i) - hr.data_at(static_cast<std::size_t>(j));
    }
    return true;
}

std::string data_error_text(const PickHit& hit, const Surface& lr, const Surface& hr, bool absolute,
                            double range2, const std::string& data_units)
{
    std::string text = absolute ? "Absolute data error " : "Signed data error ";
    std::array<double, 3> differences{};
    // The range test comes first, so a corner that is both unmatched and without data reports
    // "unmatched".
    if (!all_corners(hit, [&](std::size_t i) { return lr.matches.within_range(i, range2); }))
        return text + "unavailable (unmatched)";
    if (!corner_differences(hit, lr, hr, differences))
        return text + "unavailable (invalid)";
    // Each corner's difference is made absolute before interpolate_at_hit combines the three, not
    // after.
    if (absolute)
        for (double& d : differences)
            d = std::fabs(d);
    return text + probe_number(interpolate_at_hit(hit, differences)) + " " + data_units;
}

std::string value_text(const PickHit& hit, const Surface& lr, const Surface& hr, ShadingMode mode,
                       double range2, const std::string& data_units)
{
    const bool on_lr = hit.surface == PickedSurface::lr;
    const Surface& surface = on_lr ? lr : hr;
    const std::string letters = on_lr ? "LR " : "HR ";
    switch (mode) {
    case shading_plain:
        return letters;
    case shading_surface_data: {
        const std::string text = on_lr ? "LR data " : "HR data ";
        if (!all_corners(hit, [&](std::size_t i) { return vertex_has_data(surface, i); }))
            return text + "invalid";
        std::array<double, 3> values{};
        for (int k = 0; k < 3; ++k)
            values[static_cast<std::size_t>(k)] = surface.data_at(corner_index(hit, k));
        return text + probe_number(interpolate_at_hit(hit, values)) + " " + data_units;
    }
    case shading_gaussian_curvature:
        return letters + "Gaussian curvature " +
               probe_number(interpolate_at_hit(hit, corner_values(hit, surface.curvature))) +
               " mm-2";
    case shading_registration_error: {
        // range2 is a squared distance, so its root is the range shown: range2 = 4 reads
        // "Registration error >2.00 mm".
        if (!all_corners(hit, [&](std::size_t i) { return lr.matches.within_range(i, range2); }))
            return "Registration error >" + probe_number(std::sqrt(range2)) + " mm";
        // Match distances are held squared, so each corner is rooted before the three are
        // combined.
        std::array<double, 3> distances = corner_values(hit, lr.matches.distance2);
        for (double& d : distances)
            d = std::sqrt(d);
        return "Registration error " + probe_number(interpolate_at_hit(hit, distances)) + " mm";
    }
    case shading_signed_data_error:
    case shading_absolute_data_error:
        return data_error_text(hit, lr, hr, mode == shading_absolute_data_error, range2,
                               data_units);
    }
    // Reached only for a mode value outside the cases above.
    return letters;
}

} // namespace

std::string probe_number(double value)
{
    // %#.3g keeps three significant digits, and its '#' keeps trailing zeros: 0.5 gives "0.500",
    // 12.345 gives "12.3", 1234 gives "1.23e+03", and 100 gives "100.", whose bare point is
    // dropped next.
    std::string text = c_format("%#.3g", value);
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    return text;
}

std::string probe_text(const PickHit& hit, const Surface& lr, const Surface& hr, ShadingMode mode,
                       double range2, const std::string& data_units)
{
    // Widened for the %lli conversions below.
    const auto vertex = static_cast<long long>(hit.nearest_vertex);
    const std::string value = value_text(hit, lr, hr, mode, range2, data_units);
    // Plain shading has no value: the surface letters, then the vertex without brackets.
    if (mode == shading_plain)
        return value + c_format(" vertex %lli", vertex);
    // Other modes put the vertex in brackets after the value, as in "HR data 1.23 mm (vertex 5)"
    // when data_units is "mm".
    return value + c_format(" (vertex %lli)", vertex);
}
