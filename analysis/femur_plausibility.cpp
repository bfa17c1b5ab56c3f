// Where a femur has its items, relative to its head: the check that keeps an item the bone
// contradicts from being written as a result.
#include "analysis/femur_analyser.h"
#include "analysis/point_sets.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Where an item may lie, in head radii r from the fitted head centre: how far distal of it
// along the shaft axis (negative: proximal), and how far from it in all. Derived from the
// generated femur (head radius 22 mm), whose items lie: lesser trochanter and shaft slice 3.4 r
// distal and 3.9 r away, crest 0.3 r distal and 1.8 r away, fossa 0.2 r distal and 1.6 r away;
// and from the real femur opened at its shaft: lesser trochanter 2.5 to 3.7 r distal and 4.0 r
// away, crest 0.2 r proximal to 0.1 r distal and 2.0 to 2.4 r away, fossa 0.8 to 1.0 r distal
// (23 mm below a head of 22.7 mm along its natural axis) and 1.8 to 2.1 r away. The ranges keep
// about 0.25 to 0.5 r beside what those bones show and stay where a femur's anatomy has each
// item: the lesser trochanter well down the shaft below the neck, the crest and fossa at the
// neck's base between the head's level and a head's breadth below it.
struct ItemRange {
    const char* item;
    double least_distal;
    double most_distal;
    double nearest;
    double farthest;
};

constexpr ItemRange lesser_trochanter_range{"lesser trochanter", 1.5, 4.5, 2.0, 4.5};
constexpr ItemRange shaft_slice_range{"shaft slice", 1.5, 4.5, 2.0, 4.5};
constexpr ItemRange crest_range{"crest", -0.75, 1.25, 1.5, 3.0};
constexpr ItemRange fossa_range{"fossa", -0.75, 1.25, 1.0, 2.5};

// Where round the shaft an item may lie, in head radii from the shaft axis: at least
// `least_posterior` behind it (the bone side says which way is behind) and between
// `most_lateral` and `most_medial` towards the head. The lesser trochanter is posteromedial:
// 0.6 r behind and 0.1 r medial on the generated femur, 0.8 r behind and 0.8 r medial on the
// real one. The crest lies behind the neck's base, 0.5 to 0.7 r behind and within 0.1 r of the
// axis; the fossa in front of the crest on the greater trochanter's inner face, 0.2 to 0.4 r
// behind and 0.3 r medial. The head lies 1.8 to 2.0 r medial, so an item more than 1 r medial
// is on the neck or the head.
struct SideRange {
    double least_posterior;
    double most_lateral;
    double most_medial;
};

constexpr SideRange lesser_trochanter_side{0.25, -0.25, 1.5};
constexpr SideRange crest_side{0.2, -1.0, 1.0};
constexpr SideRange fossa_side{0.05, -1.0, 1.0};

// The frame's up may lie this far off the shaft axis (the real femur's natural axis lies 8
// degrees off the axis of its shaft's normals): a slice 12 degrees off square runs up to 3 to
// 4 mm above and below the square one round a shaft of 14 to 19 mm radius, and the crest and
// fossa filters select alike. A slice's centre lies within this many head radii of the axis
// (0.1 r on the generated femur, 0.4 r on the real one beside its lesser trochanter).
constexpr double largest_frame_tilt_degrees = 12.0;
constexpr double farthest_slice_centre = 0.75;

// The curvature that places an item reads the surface over a few millimetres (5 mm for the
// fine scale); an item closer than this to a gap in the surface (the rim of a hole) was found
// by the gap's edge as much as by the bone.
constexpr double nearest_gap_mm = 10.0;

// A femoral head's size: adult heads have radii of about 18 to 30 mm. The analysis's
// curvature scales (20 mm and 5 mm) are made for that size; a bone of another size, or a file
// in another unit, gets no item rather than items the scales misplace.
constexpr double smallest_head_mm = 15.0;
constexpr double largest_head_mm = 35.0;
// Of its sphere a femoral head covers 0.9 or more (the generated femur 0.97, the real one 0.93);
// a sphere fitted to a rounded patch elsewhere on the bone (the greater trochanter, the shaft)
// is covered 0.3 or less.
constexpr double least_head_cover = 0.5;

// Whole millimetres, in the C locale's digits whatever the user's locale.
std::string format_mm(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", value);
    return text;
}

// A height along the shaft axis from the head centre: "12 mm below", or "3 mm above".
std::string below_or_above(double distal_mm)
{
    return distal_mm < 0.0 ? format_mm(-distal_mm) + " mm above"
                           : format_mm(distal_mm) + " mm below";
}

std::string behind_or_in_front(double posterior_mm)
{
    return posterior_mm < 0.0 ? format_mm(-posterior_mm) + " mm in front of"
                              : format_mm(posterior_mm) + " mm behind";
}

std::string medial_or_lateral(double medial_mm)
{
    return medial_mm < 0.0 ? format_mm(-medial_mm) + " mm lateral"
                           : format_mm(medial_mm) + " mm medial";
}

// The surface's gap vertices: those on a rim other than the longest one (the cut across the
// shaft, which gives the natural frame).
std::vector<Point3> gap_vertices(const Surface& surface)
{
    std::vector<std::uint8_t> on_cut(surface.positions.size(), 0);
    for (const std::int64_t v : surface.rim_band)
        on_cut[static_cast<std::size_t>(v)] = 1;
    std::vector<Point3> gaps;
    for (std::size_t v = 0; v < surface.on_rim.size() && v < surface.positions.size(); ++v) {
        if (surface.on_rim[v] != 0 && on_cut[v] == 0)
            gaps.push_back(surface.positions[v]);
    }
    return gaps;
}

double nearest_distance(const std::vector<Point3>& from, const std::vector<Point3>& points)
{
    double nearest = 1e300;
    for (const Point3& a : from)
        for (const Point3& b : points)
            nearest = std::min(nearest, squared_distance(a, b));
    return std::sqrt(nearest);
}

std::vector<Point3> rows_and_centre(const PointMatrix& rows)
{
    std::vector<Point3> points{mean_row(rows)};
    for (Eigen::Index r = 0; r < rows.rows(); ++r)
        points.push_back(to_point(rows.row(r).transpose()));
    return points;
}

} // namespace

std::string FemurAnalyser::head_contradiction() const
{
    const double r = head_radius;
    if (!(r >= smallest_head_mm && r <= largest_head_mm))
        return "the head's radius is " + format_mm(r) + " mm, where a femoral head's is " +
               format_mm(smallest_head_mm) + " to " + format_mm(largest_head_mm) +
               " mm, the size the analysis's curvature scales are made for";
    if (!(anatomy.head_cover >= least_head_cover))
        return "the head it closes covers " + format_mm(100.0 * anatomy.head_cover) +
               "% of its sphere, where a femoral head covers more than half";
    // Without a shaft part the head's place on the bone cannot be checked; its size and cover
    // already tell it from any other rounded patch.
    if (!anatomy.valid)
        return "";
    if (!(anatomy.shaft_radius < r))
        return "the head it closes is no wider than the shaft";
    const AnatomicalOffset head = anatomical_offset(anatomy, head_centre);
    if (!(dot(anatomy.head_facing, anatomy.up) > 0.0 && head.up > 0.0))
        return "the head it closes faces the shaft";
    if (!(dot(mean_row(head_neck_boundary) - head_centre, anatomy.head_facing) < 0.0))
        return "it lies on the far side of the head from the neck";
    return "";
}

void FemurAnalyser::check_items_against_head()
{
    const double r = head_radius;
    const AnatomicalOffset head = anatomical_offset(anatomy, head_centre);
    const std::vector<Point3> gaps =
        surface != nullptr ? gap_vertices(*surface) : std::vector<Point3>{};
    const auto refuse = [&](const char* item, const std::string& why) {
        withheld.push_back(std::string(item) + " left out: " + why);
        return true;
    };
    const auto at_gap = [&](const char* item, const std::vector<Point3>& points) {
        const double gap = nearest_distance(points, gaps);
        return gap < nearest_gap_mm &&
               refuse(item, "it lies " + format_mm(gap) +
                                " mm from a gap in the surface, whose edge the curvature it is "
                                "found by reads as much as the bone (" +
                                format_mm(nearest_gap_mm) + " mm or more needed)");
    };
    const auto outside = [&](const ItemRange& range, const Point3& p) {
        const AnatomicalOffset offset = anatomical_offset(anatomy, p);
        const double distal = (head.up - offset.up) / r;
        const double distance = std::sqrt(squared_distance(p, head_centre)) / r;
        if (distal >= range.least_distal && distal <= range.most_distal &&
            distance >= range.nearest && distance <= range.farthest)
            return false;
        return refuse(range.item, "it lies " + below_or_above(distal * r) +
                                      " the head centre and " + format_mm(distance * r) +
                                      " mm from it, where a femur has it " +
                                      below_or_above(range.least_distal * r) + " to " +
                                      below_or_above(range.most_distal * r) + " and " +
                                      format_mm(range.nearest * r) + " to " +
                                      format_mm(range.farthest * r) + " mm away");
    };
    const char* side_name = side == 1 ? "right" : "left";
    const auto off_side = [&](const char* item, const SideRange& range, const Point3& p) {
        const AnatomicalOffset offset = anatomical_offset(anatomy, p);
        if (offset.posterior < range.least_posterior * r)
            return refuse(item, "it lies " + behind_or_in_front(offset.posterior) +
                                    " the shaft axis, where a " + side_name +
                                    " femur has it at least " +
                                    format_mm(range.least_posterior * r) + " mm behind");
        if (offset.medial < range.most_lateral * r || offset.medial > range.most_medial * r)
            return refuse(item, "it lies " + medial_or_lateral(offset.medial) +
                                    " of the shaft axis, where a femur has it from " +
                                    medial_or_lateral(range.most_lateral * r) + " to " +
                                    medial_or_lateral(range.most_medial * r) + " of it");
        return false;
    };
    // The slice, crest and fossa steps measure along the analysis's frame (the natural axes, or
    // the file's axes on a surface without a rim): they find the bone's items only when its up
    // runs along the shaft axis.
    const double tilt =
        std::acos(std::min(1.0, std::fabs(dot(frame.u, anatomy.up)))) * 180.0 / 3.141592653589793;
    const auto tilted = [&](const char* item) {
        return tilt > largest_frame_tilt_degrees &&
               refuse(item, "it was sought along an up direction " + format_mm(tilt) +
                                " degrees off the shaft axis, where at most " +
                                format_mm(largest_frame_tilt_degrees) + " finds it");
    };
    const auto built_on = [&](const char* item, const char* base) {
        return refuse(item, std::string("built on the ") + base);
    };

    if (!head_fit_failed) {
        // The fovea is a pit in the head's own cap, facing away from the neck.
        implausible.fovea =
            at_gap("fovea", {fovea}) ||
            (dot(fovea - head_centre, anatomy.head_facing) <= 0.0 &&
             refuse("fovea", "it lies on the neck's side of the head, where a femur has none"));
    }
    if (lesser_trochanter_failed)
        return;
    const Point3 trochanter = mean_row(lesser_trochanter);
    implausible.lesser_trochanter =
        (!anatomy.valid &&
         refuse("lesser trochanter", "the bone shows no shaft beyond " +
                                         format_mm(shaft_part_from_head * r) +
                                         " mm from the head centre to tell its sides by")) ||
        outside(lesser_trochanter_range, trochanter) ||
        off_side("lesser trochanter", lesser_trochanter_side, trochanter) ||
        at_gap("lesser trochanter", rows_and_centre(lesser_trochanter));
    if (shaft_slice.rows() > 0) {
        if (implausible.lesser_trochanter) {
            implausible.shaft_slice = built_on("shaft slice", "lesser trochanter");
        } else {
            const Point3 centre = mean_row(shaft_slice);
            const AnatomicalOffset offset = anatomical_offset(anatomy, centre);
            const double off_axis = std::hypot(offset.medial, offset.posterior);
            implausible.shaft_slice =
                outside(shaft_slice_range, centre) || tilted("shaft slice") ||
                (off_axis > farthest_slice_centre * r &&
                 refuse("shaft slice", "its centre lies " + format_mm(off_axis) +
                                           " mm from the shaft axis, where a slice across the "
                                           "shaft has it within " +
                                           format_mm(farthest_slice_centre * r) + " mm"));
        }
    }
    if (crest_failed)
        return;
    implausible.crest = implausible.lesser_trochanter
                            ? built_on("crest", "lesser trochanter")
                            : outside(crest_range, crest_point) ||
                                  off_side("crest", crest_side, crest_point) || tilted("crest") ||
                                  at_gap("crest", {crest_point});
    if (!fossa_points.empty())
        implausible.fossa =
            implausible.crest
                ? built_on("fossa", implausible.lesser_trochanter ? "lesser trochanter" : "crest")
                : outside(fossa_range, fossa_point) || off_side("fossa", fossa_side, fossa_point) ||
                      tilted("fossa") || at_gap("fossa", {fossa_point});
}

std::string FemurAnalyser::left_out_note() const
{
    std::vector<std::string> parts;
    if (boundary_failed) {
        parts.emplace_back(boundary_refusal.empty()
                               ? "no head-neck boundary found, so no item is placed"
                               : "head-neck boundary left out: " + boundary_refusal +
                                     ", so no item is placed");
    } else {
        if (head_fit_failed)
            parts.emplace_back("no fovea found");
        if (side_contradicted)
            parts.emplace_back("no lesser trochanter, shaft slice, crest or fossa is placed");
        else if (lesser_trochanter_failed)
            parts.emplace_back("no lesser trochanter found, so no shaft slice, crest or fossa is "
                               "placed");
        else {
            if (shaft_slice.rows() == 0)
                parts.emplace_back("no shaft slice found");
            if (crest_failed)
                parts.emplace_back("no crest found, so no fossa is placed");
            else if (fossa_points.empty())
                parts.emplace_back("no fossa found");
        }
    }
    parts.insert(parts.end(), withheld.begin(), withheld.end());
    std::string note;
    for (const std::string& part : parts)
        note += (note.empty() ? "" : "; ") + part;
    return note;
}
