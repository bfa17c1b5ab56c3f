// Putting every annotation of a surface back onto it: landmarks, landcurve points (snapped onto
// the polyline of their curve first) and semilandmarks, each with the triangle and weights that
// hold it and the tangents it slides along.
#pragma once

#include "surface/surface.h"

#include <vector>

struct WorkingState;

// tangent1 of every point := the unit difference of its neighbours, next minus previous (the
// end points of an open curve take the difference with their one neighbour; a closed curve
// wraps around); zero differences stay zero. tangent2 := zero.
void set_curve_tangents(std::vector<Landmark>& points, bool closed);

// Projects every landmark, landcurve point and semilandmark of surface onto it
// (project_onto_surface). Landmarks get zero tangents, curve points the tangents along their
// curve, semilandmarks the tangent frame of the projection. Working points of a curve are first
// snapped onto the polyline through its freshly projected control points.
void reproject_landmarks(const WorkingState& state, Surface& surface);
