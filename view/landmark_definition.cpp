/*
 * Builds the landmarks and landcurves defined by picking, and the texts around them. Picks become
 * landmarks, and landcurve points are collected from a single surface before being turned into a
 * curve. After a naming dialog, the surfaces generation is compared before the named item is kept.
 */
#include "view/landmark_definition.h"

#include "base/status_log.h"
#include "state/working_state.h"

bool same_surfaces(std::uint64_t current, std::uint64_t generation, const std::string& item)
{
    if (current == generation)
        return true;
    log_status(item + " dropped: the surfaces changed while it was named");
    return false;
}

Landmark picked_point(const PickHit& hit, const std::string& name)
{
    Landmark point;
    point.name = name;
    point.position = hit.position;
    point.triangle = hit.triangle;
    point.weights = hit.weights;
    return point;
}

bool collect_landcurve_point(std::vector<Landmark>& picked_points, std::int32_t& landcurve_state,
                             const PickHit& hit)
{
    // Any surface other than hr counts as LR.
    const std::int32_t hit_state =
        hit.surface == PickedSurface::hr ? landcurve_on_hr : landcurve_on_lr;
    // The first point fixes the state. A later point from the other surface is refused, and the
    // list is left unchanged.
    if (picked_points.empty())
        landcurve_state = hit_state;
    else if (landcurve_state != hit_state)
        return false;
    // Collected points carry no name of their own.
    picked_points.push_back(picked_point(hit, ""));
    return true;
}

Landcurve picked_landcurve(const std::string& name, bool closed,
                           const std::vector<Landmark>& points)
{
    Landcurve curve;
    curve.name = name;
    curve.closed = closed;
    curve.points = points;
    // Working points and control points start as the same picks.
    curve.control_points = points;
    return curve;
}

std::string landcurve_name_prompt(std::int32_t landcurve_state, bool closed)
{
    return std::string(landcurve_state == landcurve_on_lr ? "LR " : "HR ") +
           (closed ? "closed" : "open") + " landcurve name";
}

std::string landcurve_stop_message(std::size_t picked)
{
    const std::string stop = "Stop defining landcurve";
    // For example, 1 point gives "Stop defining landcurve: only one point picked, no landcurve
    // made (a landcurve needs two points or more)".
    if (picked >= 2)
        return stop;
    return stop + (picked == 0 ? ": no point picked" : ": only one point picked") +
           ", no landcurve made (a landcurve needs two points or more)";
}
