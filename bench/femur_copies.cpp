// How far the femur analysis moves its items on copies of one bone that describe the same shape:
// vertex noise far below a scanner's resolution, finer and coarser triangulations. For each
// bone it analyses the clean surface, then each copy, and prints per item its distance from the
// clean surface's item (a landmark's position; a curve's centre and the largest distance of a
// point of either curve from the other), or what the load says about an item left out; then
// the time of one analysis of each clean bone.
//
//   kelvorand_femur_copies REAL_FEMUR_PLY
#include "analysis/surface_geometry.h"
#include "surface/ply_surface_reader.h"
#include "tests/fixtures/proximal_femur.h"
#include "tests/fixtures/remeshed_copies.h"

#include <Eigen/Geometry>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

Surface analysed(const Mesh& mesh, const std::string& name)
{
    Surface surface;
    fill_surface(surface, mesh);
    surface.name = name;
    analyse_surface_geometry(surface);
    return surface;
}

double distance(const Point3& a, const Point3& b) { return std::sqrt(squared_distance(a, b)); }

double distance_to_polygon(const Point3& p, const std::vector<Landmark>& polygon)
{
    double nearest = 1e300;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const Point3& a = polygon[i].position;
        const Point3 ab = polygon[(i + 1) % polygon.size()].position - a;
        const double length2 = dot(ab, ab);
        const double t = length2 > 0.0 ? std::clamp(dot(p - a, ab) / length2, 0.0, 1.0) : 0.0;
        nearest = std::min(nearest, distance(p, a + t * ab));
    }
    return nearest;
}

Point3 centre_of(const std::vector<Landmark>& points)
{
    Point3 sum;
    for (const Landmark& point : points)
        sum = sum + point.position;
    return (1.0 / static_cast<double>(points.size())) * sum;
}

// Largest distance of an item of the copy from the clean surface's item; the items left out.
void compare(const Surface& copy, const Surface& clean, const char* copy_name)
{
    std::printf("  %-22s", copy_name);
    double worst = 0.0;
    for (const Landcurve& curve : copy.landcurves) {
        for (const Landcurve& other : clean.landcurves) {
            if (other.name != curve.name)
                continue;
            double largest = 0.0;
            for (const Landmark& p : curve.points)
                largest = std::max(largest, distance_to_polygon(p.position, other.points));
            for (const Landmark& p : other.points)
                largest = std::max(largest, distance_to_polygon(p.position, curve.points));
            const double centre = distance(centre_of(curve.points), centre_of(other.points));
            std::printf(" | %.14s %.1f/%.1f", curve.name.c_str(), centre, largest);
            worst = std::max(worst, centre);
        }
    }
    for (const Landmark& point : copy.landmarks) {
        for (const Landmark& other : clean.landmarks) {
            if (other.name == point.name) {
                const double d = distance(point.position, other.position);
                std::printf(" | %.14s %.1f", point.name.c_str(), d);
                worst = std::max(worst, d);
            }
        }
    }
    const std::size_t items = copy.landcurves.size() + copy.landmarks.size();
    std::printf("\n  %-22s %zu items, worst %.1f mm%s; said: \"%s\"\n", "", items, worst,
                worst > 3.0 ? " (OFF)" : "", femur_message(copy).c_str());
}

void run(const char* bone_name, const Mesh& bone, const std::string& surface_name)
{
    std::printf("%s (%zu vertices)\n", bone_name, bone.positions.size());
    const auto start = std::chrono::steady_clock::now();
    const Surface clean = analysed(bone, surface_name);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("  clean: %zu items in %.3f s; said: \"%s\"\n",
                clean.landcurves.size() + clean.landmarks.size(), seconds,
                femur_message(clean).c_str());
    // The clean items themselves, for comparing two builds.
    for (const Landcurve& curve : clean.landcurves) {
        const Point3 c = centre_of(curve.points);
        std::printf("  item %s: %.3f %.3f %.3f\n", curve.name.c_str(), c.x, c.y, c.z);
    }
    for (const Landmark& point : clean.landmarks) {
        const Point3& p = point.position;
        std::printf("  item %s: %.3f %.3f %.3f\n", point.name.c_str(), p.x, p.y, p.z);
    }
    const struct {
        const char* name;
        Mesh mesh;
    } copies[] = {
        {"noise 0.02 mm", with_vertex_noise(bone, 0.02, 35)},
        {"noise 0.05 mm", with_vertex_noise(bone, 0.05, 35)},
        {"noise 0.1 mm", with_vertex_noise(bone, 0.1, 35)},
        {"noise 0.3 mm", with_vertex_noise(bone, 0.3, 35)},
        {"midpoint subdivided", midpoint_subdivided(bone)},
        {"Loop subdivided", loop_subdivided(bone)},
        {"decimated to a half", decimated(bone, 0.5)},
        {"decimated to a quarter", decimated(bone, 0.25)},
    };
    for (const auto& copy : copies)
        compare(analysed(copy.mesh, surface_name), clean, copy.name);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: kelvorand_femur_copies REAL_FEMUR_PLY\n");
        return 2;
    }
    run("generated femur", proximal_femur(), "femur_proximal");
    Surface read;
    if (!parse_ply_file(argv[1], read)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const Mesh real{read.positions, read.triangles};
    // Stored closed with its head towards -z: cut open across the shaft 5 mm below its highest
    // point, it has a rim and a natural frame; closed, a pose in which +z runs up the shaft.
    double highest = -1e300;
    for (const Point3& p : real.positions)
        highest = std::max(highest, p.z);
    run("real femur, opened", kept_above(real, {0, 0, -1}, 5.0 - highest), "ProximalFemur");
    const double pi = 3.141592653589793;
    const Eigen::Matrix3d turn =
        (Eigen::AngleAxisd(37 * pi / 180, Eigen::Vector3d::UnitZ()) *
         Eigen::AngleAxisd(71 * pi / 180, Eigen::Vector3d::UnitX()) *
         Eigen::AngleAxisd(-123 * pi / 180, Eigen::Vector3d::UnitY()))
            .toRotationMatrix() *
        Eigen::Vector3d(1, -1, 1).asDiagonal();
    Mesh posed = real;
    for (Point3& p : posed.positions) {
        const Eigen::Vector3d q = turn * Eigen::Vector3d(p.x, p.y, p.z);
        p = {q.x() + 1, q.y() + 2, q.z() + 3};
    }
    for (Triangle& t : posed.triangles)
        std::swap(t.vertex[1], t.vertex[2]);
    run("real femur, closed, oblique mirror", posed, "ProximalFemur");
    return 0;
}
