/*
 * Evaluates a uniform cubic B-spline free-form deformation over a single 4 x 4 x 4 control
 * lattice. reset_ffd_grid lays the control points out undeformed. ffd_weights turns a point into
 * 64 tensor-product weights, and apply_ffd_weights sums the control points under those weights;
 * evaluate_ffd chains the two. The weights depend only on the lattice and the point, so they can
 * be computed once and reused with many sets of control values.
 */
#include "registration/ffd_grid.h"

#include "base/thread_pool.h"
#include "registration/registration_type.h"
#include "state/working_state.h"
#include "surface/vertex_normals.h"

#include <cmath>

namespace {

// Uniform cubic B-spline basis at t.
std::array<double, 4> basis(double t)
{
    const double t2 = t * t;
    const double t3 = t2 * t;
    // The four weights sum to 1 for any t: at t = 0 they are 1/6, 4/6, 1/6 and 0, and at t = 1
    // they are 0, 1/6, 4/6 and 1/6.
    const double s = 1.0 - t;
    return {s * s * s / 6.0, (3.0 * t3 - 6.0 * t2 + 4.0) / 6.0,
            (-3.0 * t3 + 3.0 * t2 + 3.0 * t + 1.0) / 6.0, t3 / 6.0};
}

// Lattice coordinate within the supported cell along one axis. The grid holds the control
// points of cell 0 only, so that cell's polynomial serves every point.
double lattice_t(double p, double low, double spacing) { return (p - low) / spacing; }

} // namespace

void reset_ffd_grid(const FfdLattice& lattice, FfdGrid& grid)
{
    const Point3& low = lattice.origin;
    const std::array<double, 3>& s = lattice.spacing;
    // e advances by three per control point, with k innermost, giving 64 points in 192 values in
    // FfdGrid order.
    std::size_t e = 0;
    for (int i = -1; i <= 2; ++i)
        for (int j = -1; j <= 2; ++j)
            for (int k = -1; k <= 2; ++k) {
                // Equal spacing makes the spline reproduce the point. At t = 0, x becomes (low -
                // s)/6 + 4 low/6 + (low + s)/6 = low.
                grid.values[e++] = low.x + i * s[0];
                grid.values[e++] = low.y + j * s[1];
                grid.values[e++] = low.z + k * s[2];
            }
}

std::array<double, 64> ffd_weights(const FfdLattice& lattice, const Point3& point)
{
    const Point3& low = lattice.origin;
    const std::array<double, 3>& s = lattice.spacing;
    // t is 0 at the origin and 1 one spacing beyond it. It is not clamped, so points outside the
    // box extrapolate the same cubic.
    const std::array<double, 4> bx = basis(lattice_t(point.x, low.x, s[0]));
    const std::array<double, 4> by = basis(lattice_t(point.y, low.y, s[1]));
    const std::array<double, 4> bz = basis(lattice_t(point.z, low.z, s[2]));
    std::array<double, 64> weights{};
    std::size_t w = 0;
    // With a (x) outermost and c (z) innermost, as in reset_ffd_grid, weight w pairs with control
    // point w.
    for (int a = 0; a < 4; ++a)
        for (int b = 0; b < 4; ++b)
            for (int c = 0; c < 4; ++c)
                weights[w++] = bx[static_cast<std::size_t>(a)] * by[static_cast<std::size_t>(b)] *
                               bz[static_cast<std::size_t>(c)];
    return weights;
}

Point3 apply_ffd_weights(const std::array<double, 64>& weights, const double* control_values)
{
    Point3 result;
    for (std::size_t w = 0; w < 64; ++w) {
        // Control point w starts at value 3w.
        const double* control = control_values + 3 * w;
        result.x += weights[w] * control[0];
        result.y += weights[w] * control[1];
        result.z += weights[w] * control[2];
    }
    return result;
}

Point3 evaluate_ffd(const FfdLattice& lattice, const double* control_values, const Point3& point)
{
    return apply_ffd_weights(ffd_weights(lattice, point), control_values);
}

