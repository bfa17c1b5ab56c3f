#include "registration/reprojection.h"

#include "registration/curve_segment_tree.h"
#include "registration/projection.h"

#include <cmath>
#include <cstddef>

void set_curve_tangents(std::vector<Landmark>& points, bool closed)
{
    const std::size_t n = points.size();
    for (std::size_t i = 0; i < n; ++i) {
        // A closed curve wraps around; the ends of an open one look one point inwards.
        const std::size_t previous = closed ? (i + n - 1) % n : (i == 0 ? 0 : i - 1);
        const std::size_t next = closed ? (i + 1) % n : (i + 1 == n ? i : i + 1);
        normalized(points[i].tangent1, points[next].position - points[previous].position);
        points[i].tangent2 = {};
    }
}

namespace {

// Takes the place on the surface from a projection and leaves the point's other fields.
void place(Landmark& point, const Landmark& projected)
{
    point.position = projected.position;
    point.triangle = projected.triangle;
    point.weights = projected.weights;
}

} // namespace

void reproject_landmarks(const WorkingState& state, Surface& surface)
{
    for (Landmark& landmark : surface.landmarks) {
        place(landmark, project_onto_surface(state, surface, landmark.position));
        landmark.tangent1 = {};
        landmark.tangent2 = {};
    }
    for (Landcurve& curve : surface.landcurves) {
        for (Landmark& point : curve.control_points)
            place(point, project_onto_surface(state, surface, point.position));
        // A rim found on an open surface has as many control points as the rim has vertices,
        // and as many working points: the tree keeps that from taking their product.
        const CurveSegmentTree segments(curve.control_points, curve.closed);
        for (Landmark& point : curve.points)
            point.position = segments.closest(curve.control_points, point.position).position;
        for (Landmark& point : curve.points)
            place(point, project_onto_surface(state, surface, point.position));
        set_curve_tangents(curve.control_points, curve.closed);
        set_curve_tangents(curve.points, curve.closed);
    }
    for (Landmark& semilandmark : surface.semilandmarks) {
        const Landmark projected = project_onto_surface(state, surface, semilandmark.position);
        place(semilandmark, projected);
        semilandmark.tangent1 = projected.tangent1;
        semilandmark.tangent2 = projected.tangent2;
    }
}
