/*
 * Rim pull is the number of non-rim vertices per rim vertex, at least 1: 1000 vertices with 100
 * rim vertices give 9.
 */
#include "registration/fit_residual.h"

#include <algorithm>

double rim_weight(const Surface& lr)
{
    if (lr.rim_vertex_count <= 0)
        return 1.0;
    const double v = static_cast<double>(lr.vertex_count);
    const double r = static_cast<double>(lr.rim_vertex_count);
    return std::max(1.0, (v - r) / r);
}
