#include "analysis/femur_anatomy.h"

#include "analysis/point_sets.h"
#include "surface/matrix4.h"

#include <Eigen/Dense>

#include <cmath>
#include <cstddef>

namespace {

constexpr double pi = 3.141592653589793;

// The shaft part (shaft_part_from_head) lies beyond the neck and the greater trochanter on the
// femurs measured (the generated one and the real one). The lesser trochanter (3.4 to 4.0 head
// radii away) lies in it; its bump is too small to turn the axis.
// The head sphere's band, in head radii: a head point lies this close to the sphere.
constexpr double head_band = 0.1;

struct Facet {
    Point3 centre;
    Point3 normal; // unit, outwards
    double area;
};

Facet facet(const Surface& surface, const Triangle& triangle)
{
    const Point3& a = surface.positions[static_cast<std::size_t>(triangle.vertex[0])];
    const Point3& b = surface.positions[static_cast<std::size_t>(triangle.vertex[1])];
    const Point3& c = surface.positions[static_cast<std::size_t>(triangle.vertex[2])];
    const Point3 n = cross(b - a, c - a);
    const double twice_area = std::sqrt(dot(n, n));
    Facet f{(1.0 / 3.0) * (a + b + c), {}, 0.5 * twice_area};
    if (twice_area > 0.0)
        f.normal = (1.0 / twice_area) * n;
    return f;
}

} // namespace

FemurAnatomy femur_anatomy(const Surface& surface, const Point3& head_centre, double head_radius,
                           std::uint8_t side)
{
    FemurAnatomy anatomy{};
    Eigen::Matrix3d normal_spread = Eigen::Matrix3d::Zero();
    Point3 shaft_sum, bone_sum, facing_sum;
    double shaft_area = 0.0, bone_area = 0.0, head_area = 0.0;
    for (const Triangle& triangle : surface.triangles) {
        const Facet f = facet(surface, triangle);
        if (!(f.area > 0.0) || !std::isfinite(f.area))
            continue;
        bone_sum = bone_sum + f.area * f.centre;
        bone_area += f.area;
        const Point3 out = f.centre - head_centre;
        const double from_head = std::sqrt(dot(out, out));
        if (from_head > shaft_part_from_head * head_radius) {
            const Eigen::Vector3d n = to_eigen(f.normal);
            normal_spread += f.area * n * n.transpose();
            shaft_sum = shaft_sum + f.area * f.centre;
            shaft_area += f.area;
        } else if (std::fabs(from_head - head_radius) <= head_band * head_radius) {
            // By place alone: a surface's winding may face either way.
            head_area += f.area;
            facing_sum = facing_sum + (f.area / from_head) * out;
        }
    }
    anatomy.head_cover = head_area / (4.0 * pi * head_radius * head_radius);
    anatomy.head_facing = normalized(facing_sum);
    if (!(shaft_area > 0.0))
        return anatomy;
    anatomy.shaft_point = (1.0 / shaft_area) * shaft_sum;
    const Point3 bone_centre = (1.0 / bone_area) * bone_sum;
    Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> spread(normal_spread);
    anatomy.up = to_point(spread.eigenvectors().col(0));
    if (dot(bone_centre - anatomy.shaft_point, anatomy.up) < 0.0)
        anatomy.up = -1.0 * anatomy.up;
    const Point3 to_head = head_centre - anatomy.shaft_point;
    anatomy.medial = normalized(to_head - dot(to_head, anatomy.up) * anatomy.up);
    anatomy.posterior = (side == 1 ? 1.0 : -1.0) * cross(anatomy.up, anatomy.medial);

    double radius_sum = 0.0, wall_area = 0.0;
    for (const Triangle& triangle : surface.triangles) {
        const Facet f = facet(surface, triangle);
        if (!(f.area > 0.0) || std::sqrt(squared_distance(f.centre, head_centre)) <=
                                   shaft_part_from_head * head_radius)
            continue;
        // The shaft's wall, not a cap closing its cut.
        if (std::fabs(dot(f.normal, anatomy.up)) > 0.7)
            continue;
        const AnatomicalOffset offset = anatomical_offset(anatomy, f.centre);
        radius_sum += f.area * std::hypot(offset.medial, offset.posterior);
        wall_area += f.area;
    }
    anatomy.shaft_radius = wall_area > 0.0 ? radius_sum / wall_area : 0.0;
    anatomy.valid = dot(anatomy.medial, anatomy.medial) > 0.0 && wall_area > 0.0;
    return anatomy;
}

AnatomicalOffset anatomical_offset(const FemurAnatomy& anatomy, const Point3& p)
{
    const Point3 d = p - anatomy.shaft_point;
    return {dot(d, anatomy.up), dot(d, anatomy.medial), dot(d, anatomy.posterior)};
}
