/*
 * Writes the LR-to-HR vertex map as a CSV, with a value column per side when both surfaces carry
 * data, and carries the HR landmarks and non-rim landcurves onto the registered LR surface. The LR
 * deformed positions are moved into HR file coordinates once per call. Each HR landmark is then
 * projected onto them along its HR normal, or else snapped to the nearest vertex. The results are
 * appended as comment lines to the LR landmark file and only then added to the LR lists.
 * save_lr_hr_map writes the map, then appends the landmarks whatever the map write gave, and
 * reports success only when both succeed.
 */
#include "registration/map_files.h"

#include "base/c_locale.h"
#include "base/status_log.h"
#include "base/whole_file.h"
#include "registration/data_mapping.h"
#include "registration/family_transform.h"
#include "registration/pairing.h"
#include "registration/projection.h"
#include "registration/registration_type.h"
#include "state/working_state.h"
#include "surface/annotation.h"
#include "surface/barycentric.h"
#include "surface/output_surface_names.h"

#include <cmath>
#include <utility>
#include <vector>

namespace {

const char* output_suffix(int registration_type)
{
    // A type outside the table gives an empty suffix, so the names simply lack the type ending.
    if (registration_type < 0 || registration_type >= registration_type_count)
        return "";
    return registration_type_suffixes[static_cast<std::size_t>(registration_type)];
}

std::string passes_text(std::int64_t passes, const char* format)
{
    // A count of 0 or less adds nothing; 3 with "_%liHR" adds "_3HR".
    return passes > 0 ? c_format(format, static_cast<long>(passes)) : std::string();
}

// The interpolated value, or zero when a corner is not an index of values.
Point3 interpolated(const std::vector<Point3>& values, const std::array<std::int64_t, 3>& corner,
                    const std::array<double, 2>& weights)
{
    Point3 result;
    interpolate_at_triangle(values, corner, weights, result);
    return result;
}

} // namespace

bool map_has_data(const Surface& hr, bool lr_data_loaded)
{
    // The data columns need both the LR data loaded and an HR data list that is not 0.
    return lr_data_loaded && hr.data_list != 0;
}

std::string lr_hr_map_name(const Surface& lr, const Surface& hr, int registration_type)
{
    // With path_stem "a" and HR name "b", the name is "a-b", then the type suffix, then ".csv".
    return lr.path_stem + "-" + hr.name + output_suffix(registration_type) + ".csv";
}

std::string lr_hr_data_map_name(const Surface& lr, const std::string& lr_data_name,
                                const Surface& hr, const std::string& hr_data_name,
                                int registration_type)
{
    // The LR data name is followed by the LR surface's HR-smoothing count and its LR-smoothing
    // count, then the HR data name with the HR smoothing count. For example, "d" with 2 and 0
    // passes gives "d_2HR-" followed by the HR part.
    return lr_data_name + passes_text(lr.hr_smoothing_steps, "_%liHR") +
           passes_text(lr.smoothing_steps, "_%liLR") + "-" + hr_data_name +
           passes_text(hr.smoothing_steps, "_%liHR") + output_suffix(registration_type) + ".csv";
}

bool write_lr_hr_map(const Surface& lr, const Surface& hr, const std::string& path, double r2,
                     bool with_data)
{
    std::string text;
    const auto value_text = [](const Surface& surface, std::size_t i) {
        // A value is written as "invalid" when the index is past either the sigma or the data
        // count, or its sigma is missing_value; otherwise it is printed with %f.
        if (i >= surface.sigma_count() || i >= surface.data_count() ||
            surface.sigma_at(i) == missing_value)
            return std::string("invalid");
        return c_format("%f", surface.data_at(i));
    };
    for (std::size_t i = 0; i < static_cast<std::size_t>(lr.vertex_count); ++i) {
        // A negative result means no partner within r2 and is written as "unmatched".
        const std::int64_t j = lr.matches.partner_within_range(i, r2);
        const bool matched = j >= 0;
        // Each row is "i,j" or "i,unmatched"; with data it is followed by ",lr value,hr value",
        // the HR value also being "unmatched" without a partner.
        std::string line = c_format("%lld,", static_cast<long long>(i));
        line += matched ? c_format("%lld", static_cast<long long>(j)) : "unmatched";
        if (with_data) {
            line += "," + value_text(lr, i) + ",";
            line += matched ? value_text(hr, static_cast<std::size_t>(j)) : "unmatched";
        }
        text += line + "\n";
    }
    // The whole map is built in memory and written in one call, whose result is returned.
    return write_whole_file(path, text);
}

namespace {

// Every LR deformed position mapped into HR file coordinates by the current registration.
std::vector<Point3> registered_lr_positions(const Surface& lr, const Surface& hr,
                                            const Matrix4& current_transform)
{
    // The deformed shape positions are mapped, not the shown ones, so the projection sees the LR
    // surface as the registration has shaped it.
    const Matrix4 to_hr = lr_to_hr_file_transform(lr, hr, current_transform);
    const std::vector<Point3>& deformed = lr.deformed_shape_positions();
    std::vector<Point3> registered(deformed.size());
    for (std::size_t i = 0; i < registered.size(); ++i)
        transform_point(registered[i], to_hr, deformed[i]);
    return registered;
}

Landmark project_onto_registered(const Surface& lr, const Surface& hr,
                                 const std::vector<Point3>& registered, const Landmark& hr_landmark,
                                 Point3* normal)
{
    Landmark result;
    // Without registered positions matching the LR vertex count, a default Landmark is returned
    // and normal is left untouched.
    if (registered.empty() || lr.positions.size() != registered.size())
        return result;
    const Point3& p = hr_landmark.position;
    std::size_t nearest = 0;
    double nearest2 = squared_distance(p, registered[0]);
    // The strict comparison keeps the lowest index among equally near vertices.
    for (std::size_t i = 1; i < registered.size(); ++i) {
        const double distance2 = squared_distance(p, registered[i]);
        if (distance2 < nearest2) {
            nearest2 = distance2;
            nearest = i;
        }
    }

    // The search line runs along the HR surface normal at the landmark, interpolated from its
    // triangle, scaled by the LR max_radius.
    const Point3 direction = static_cast<double>(lr.max_radius) *
                             interpolated(hr.normals, hr_landmark.triangle, hr_landmark.weights);
    const LineHit hit = nearest_line_hit(registered, lr.triangles, p, direction);
    Point3 unit_normal;
    // A line hit is used only when it lies closer than the nearest vertex.
    if (hit.found && hit.distance < std::sqrt(nearest2)) {
        // The hit's triangle and weights were found on the registered positions but are read back
        // on lr.positions, so the landmark lands at the same surface point on the LR surface's own
        // coordinates.
        result.position = interpolated(lr.positions, hit.triangle, hit.weights);
        result.triangle = hit.triangle;
        result.weights = hit.weights;
        normalized(unit_normal, interpolated(lr.normals, hit.triangle, hit.weights));
    } else {
        const auto e = static_cast<std::int64_t>(nearest);
        result.position = lr.positions[nearest];
        // The nearest-vertex fallback is stored as a degenerate triangle of that vertex with zero
        // weights.
        result.triangle = {e, e, e};
        result.weights = {0.0, 0.0};
        // If the LR normals are too short, the normal is zero.
        unit_normal = nearest < lr.normals.size() ? lr.normals[nearest] : Point3{};
    }
    tangent_frame(unit_normal, result.tangent1, result.tangent2);
    if (normal != nullptr)
        *normal = unit_normal;
    return result;
}

} // namespace

Landmark project_onto_registered_lr(const Surface& lr, const Surface& hr,
                                    const Matrix4& current_transform, const Landmark& hr_landmark,
                                    Point3* normal)
{
    return project_onto_registered(lr, hr, registered_lr_positions(lr, hr, current_transform),
                                   hr_landmark, normal);
}

std::string mapped_landmarks_name(const Surface& lr)
{
    return lr.path_stem + mapped_landmarks_ending;
}

bool append_mapped_landmarks(WorkingState& state, int registration_type)
{
    Surface& lr = *state.lr_surface;
    const Surface& hr = *state.hr_surface;
    // For example, HR name "b" makes every mapped name end in " (b" followed by the type suffix
    // and ")".
    const std::string ending = " (" + hr.name + output_suffix(registration_type) + ")";
    const std::vector<Point3> registered = registered_lr_positions(lr, hr, state.current_transform);
    // Items and lines are made first: a line that would not read back as its item (the HR file
    // name is part of every mapped name) refuses the whole file before it is written. The items
    // join the LR lists only once the file holds them too.
    Surface mapped_items;
    std::vector<std::string> lines;
    for (const Landmark& landmark : hr.landmarks) {
        Point3 normal;
        Landmark mapped = project_onto_registered(lr, hr, registered, landmark, &normal);
        mapped.name = landmark.name + ending;
        // Mapped items start unpaired.
        mapped.partner = -1;
        lines.push_back(landmark_annotation(mapped.name, mapped.position, normal));
        mapped_items.landmarks.push_back(std::move(mapped));
    }
    for (const Landcurve& curve : hr.landcurves) {
        // Rim curves are not mapped.
        if (is_rim_curve(curve))
            continue;
        Landcurve mapped;
        mapped.name = curve.name + ending;
        mapped.partner = -1;
        mapped.closed = curve.closed;
        // The header carries the control-point count, so the point lines that follow must match it
        // one for one.
        lines.push_back(landcurve_header_annotation(
            mapped.name, curve.closed, static_cast<std::int64_t>(curve.control_points.size())));
        for (const Landmark& point : curve.control_points) {
            Point3 normal;
            const Landmark projected = project_onto_registered(lr, hr, registered, point, &normal);
            lines.push_back(curve_point_annotation(projected.position, normal));
            mapped.control_points.push_back(projected);
        }
        // The curve's points are the projected control points themselves.
        mapped.points = mapped.control_points;
        mapped_items.landcurves.push_back(std::move(mapped));
    }
    if (!annotation_lines_read_back(lines, mapped_items)) {
        log_status("Could not add comment to ply file");
        return false;
    }
    std::string text;
    // Each line becomes a "comment" line of the landmark file.
    for (const std::string& line : lines)
        text += "comment " + line + "\n";
    if (!append_to_whole_file(mapped_landmarks_name(lr), text)) {
        log_status("Could not write landmark map file");
        return false;
    }
    // Only after the append succeeded do the LR lists grow; a failure leaves them unchanged.
    for (Landmark& landmark : mapped_items.landmarks)
        lr.landmarks.push_back(std::move(landmark));
    for (Landcurve& curve : mapped_items.landcurves)
        lr.landcurves.push_back(std::move(curve));
    return true;
}

bool save_lr_hr_map(WorkingState& state, int registration_type, double r2)
{
    const Surface& lr = *state.lr_surface;
    const Surface& hr = *state.hr_surface;
    const bool with_data = map_has_data(hr, state.lr_data_loaded);
    const std::string name = with_data ? lr_hr_data_map_name(lr, state.lr_data_name, hr,
                                                             state.hr_data_name, registration_type)
                                       : lr_hr_map_name(lr, hr, registration_type);
    const bool map_written = write_lr_hr_map(lr, hr, name, r2, with_data);
    if (map_written)
        log_status(with_data ? "Saved LR-HR vertex and data map" : "Saved LR-HR vertex map");
    else
        log_status("Could not write map file");
    // The landmarks are appended even when the map failed, since the call comes before the test of
    // map_written.
    return append_mapped_landmarks(state, registration_type) && map_written;
}
