// The femur analysis in any pose: the same bone gives the same items, moved (or mirrored) with
// it, and a bone whose head the analysis cannot stand on the boundary it chose gets no item.
#include "analysis/femur_analyser.h"
#include "analysis/surface_geometry.h"
#include "surface/ply_surface_reader.h"

#include "tests/fixtures/generated_surfaces.h"
#include "tests/fixtures/proximal_femur.h"
#include "tests/fixtures/remeshed_copies.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr double pi = 3.141592653589793;

Eigen::Matrix3d turn(double degrees, const Eigen::Vector3d& axis)
{
    return Eigen::AngleAxisd(degrees * pi / 180.0, axis).toRotationMatrix();
}

Eigen::Vector3d vec(const Point3& p) { return {p.x, p.y, p.z}; }

// A rigid motion, or a reflection followed by one.
struct Pose {
    const char* name;
    Eigen::Matrix3d linear;
    Eigen::Vector3d shift;

    Point3 operator()(const Point3& p) const
    {
        const Eigen::Vector3d q = linear * vec(p) + shift;
        return {q.x(), q.y(), q.z()};
    }
    bool mirrors() const { return linear.determinant() < 0.0; }
};

// The mesh in the pose; a reflection also reverses every triangle so the surface still faces
// outwards, as a mirrored scan does.
Mesh posed(const Mesh& mesh, const Pose& pose)
{
    Mesh moved = mesh;
    for (Point3& p : moved.positions)
        p = pose(p);
    if (pose.mirrors()) {
        for (Triangle& t : moved.triangles)
            std::swap(t.vertex[1], t.vertex[2]);
    }
    return moved;
}

// Loaded and analysed as the loader does it; the name makes it a proximal femur whose side
// comes from its shape.
Surface analysed_femur(const Mesh& mesh, const std::string& name)
{
    Surface surface;
    fill_surface(surface, mesh);
    surface.name = name;
    testing::internal::CaptureStdout(); // the crest step may note that it took a lone vertex
    analyse_surface_geometry(surface);
    testing::internal::GetCapturedStdout();
    return surface;
}

double distance(const Point3& a, const Point3& b) { return std::sqrt(squared_distance(a, b)); }

double distance_to_segment(const Point3& p, const Point3& a, const Point3& b)
{
    const Point3 ab = b - a;
    const double length2 = dot(ab, ab);
    const double t = length2 > 0.0 ? std::clamp(dot(p - a, ab) / length2, 0.0, 1.0) : 0.0;
    return distance(p, a + t * ab);
}

// The largest distance from a point of either closed curve to the polygon of the other: curves
// sampled from different starting points still agree.
double curve_distance(const std::vector<Landmark>& a, const std::vector<Landmark>& b)
{
    auto one_way = [](const std::vector<Landmark>& from, const std::vector<Landmark>& to) {
        double largest = 0.0;
        for (const Landmark& point : from) {
            double nearest = 1e300;
            for (std::size_t i = 0; i < to.size(); ++i)
                nearest = std::min(nearest, distance_to_segment(point.position, to[i].position,
                                                                to[(i + 1) % to.size()].position));
            largest = std::max(largest, nearest);
        }
        return largest;
    };
    return std::max(one_way(a, b), one_way(b, a));
}

const char* const femur_item_names[] = {head_neck_landcurve_name, lesser_trochanter_landcurve_name,
                                        shaft_landcurve_name,     fovea_landmark_name,
                                        crest_landmark_name,      fossa_landmark_name};

bool holds_femur_item(const Surface& surface)
{
    const std::vector<std::string> names = item_names(surface);
    return std::any_of(std::begin(femur_item_names), std::end(femur_item_names),
                       [&](const char* name) {
                           return std::find(names.begin(), names.end(), name) != names.end();
                       });
}

Point3 centre_of(const std::vector<Landmark>& points)
{
    Point3 sum;
    for (const Landmark& point : points)
        sum = sum + point.position;
    return (1.0 / static_cast<double>(points.size())) * sum;
}

// Every item of the surface lies within `tolerance` of the reference's item of the same name,
// moved by the pose: a landmark's position, a curve's points from the other curve and back
// (or, given a curve_tolerance, the curve's centre within `tolerance` and its points within
// curve_tolerance: a curve traced on a different triangulation runs a little differently).
void expect_items_near(const Surface& surface, const Surface& reference, const Pose& pose,
                       double tolerance, double curve_tolerance = 0.0)
{
    for (const Landmark& point : surface.landmarks) {
        const auto expected =
            std::find_if(reference.landmarks.begin(), reference.landmarks.end(),
                         [&](const Landmark& other) { return other.name == point.name; });
        ASSERT_NE(expected, reference.landmarks.end()) << point.name;
        EXPECT_LT(distance(point.position, pose(expected->position)), tolerance) << point.name;
    }
    for (const Landcurve& curve : surface.landcurves) {
        const auto match =
            std::find_if(reference.landcurves.begin(), reference.landcurves.end(),
                         [&](const Landcurve& other) { return other.name == curve.name; });
        ASSERT_NE(match, reference.landcurves.end()) << curve.name;
        std::vector<Landmark> expected = match->points;
        for (Landmark& point : expected)
            point.position = pose(point.position);
        if (curve_tolerance > 0.0) {
            EXPECT_LT(distance(centre_of(curve.points), centre_of(expected)), tolerance)
                << curve.name;
            EXPECT_LT(curve_distance(curve.points, expected), curve_tolerance) << curve.name;
        } else {
            EXPECT_LT(curve_distance(curve.points, expected), tolerance) << curve.name;
        }
    }
}

// Whether a message about a femur names the item as left out, by itself or with everything.
bool names_item(const std::string& message, const std::string& item)
{
    const std::pair<const char*, const char*> words[] = {
        {head_neck_landcurve_name, "head-neck boundary"},
        {lesser_trochanter_landcurve_name, "lesser trochanter"},
        {shaft_landcurve_name, "shaft slice"},
        {fovea_landmark_name, "fovea"},
        {crest_landmark_name, "crest"},
        {fossa_landmark_name, "fossa"}};
    if (message.find("no item is placed") != std::string::npos)
        return true;
    for (const auto& [name, word] : words) {
        if (item == name)
            return message.find(word) != std::string::npos;
    }
    return false;
}

// A copy of a femur that the analysis may read less well than the femur itself, and how it
// maps the femur's items: each item written lies within 3 mm (times the copy's scale) of the
// femur's, moved with the copy.
struct Copy {
    std::string name;
    Mesh mesh;
    Pose pose;
    const char* surface_name = "femur_proximal";
    const char* said = ""; // part of the message, "" for none
    double scale = 1.0;
};

// The surface with only the femur analysis's items: a copy's rims (a hole's among them) are
// not the reference's.
Surface femur_items_of(Surface surface)
{
    std::vector<Landcurve>& curves = surface.landcurves;
    curves.erase(std::remove_if(curves.begin(), curves.end(),
                                [](const Landcurve& curve) {
                                    return std::find(std::begin(femur_item_names),
                                                     std::end(femur_item_names),
                                                     curve.name) == std::end(femur_item_names);
                                }),
                 curves.end());
    return surface;
}

// Every item the copy gets lies near the reference's, moved with it; every item it does not
// get is named in what the load says about the surface; nothing at all means the boundary
// step said so on standard error.
void expect_copy_near_or_said(const Copy& copy, const Surface& reference)
{
    SCOPED_TRACE(copy.name);
    testing::internal::CaptureStderr();
    const Surface surface = analysed_femur(copy.mesh, copy.surface_name);
    const std::string error = testing::internal::GetCapturedStderr();
    const std::string message = femur_message(surface);
    EXPECT_NE(message.find(copy.said), std::string::npos) << message;
    const std::vector<std::string> found = item_names(surface);
    for (const std::string name : femur_item_names) {
        if (std::find(found.begin(), found.end(), name) == found.end()) {
            EXPECT_TRUE(names_item(message, name)) << name << " left out unsaid: " << message;
        }
    }
    if (found.empty()) {
        EXPECT_EQ(error, "Failed to find boundary of FH\n");
    } else {
        expect_items_near(femur_items_of(surface), femur_items_of(reference), copy.pose,
                          3.0 * copy.scale, 4.0 * copy.scale);
    }
}

// A rotation drawn from the seed alone (Shoemake's uniform quaternion, from the generator's
// raw output, which the standard fixes), so every library gives the same pose.
Eigen::Matrix3d random_turn(std::uint32_t seed)
{
    std::mt19937 random(seed);
    const auto uniform = [&] { return static_cast<double>(random()) / 4294967296.0; };
    const double a = uniform(), b = uniform(), c = uniform();
    return Eigen::Quaterniond(
               std::sqrt(1 - a) * std::sin(2 * pi * b), std::sqrt(1 - a) * std::cos(2 * pi * b),
               std::sqrt(a) * std::sin(2 * pi * c), std::sqrt(a) * std::cos(2 * pi * c))
        .toRotationMatrix();
}

// The same surface with every triangle's winding reversed, as some files store a bone.
Mesh wound_inwards(const Mesh& mesh)
{
    Mesh reversed = mesh;
    for (Triangle& t : reversed.triangles)
        std::swap(t.vertex[1], t.vertex[2]);
    return reversed;
}

Pose scaled_by(double scale) { return {"", scale * Eigen::Matrix3d::Identity(), {0, 0, 0}}; }

Mesh scaled(const Mesh& mesh, double scale) { return posed(mesh, scaled_by(scale)); }

const Landcurve* named_curve(const Surface& surface, const char* name)
{
    for (const Landcurve& curve : surface.landcurves) {
        if (curve.name == name)
            return &curve;
    }
    return nullptr;
}

const Landmark* named_point(const Surface& surface, const char* name)
{
    for (const Landmark& point : surface.landmarks) {
        if (point.name == name)
            return &point;
    }
    return nullptr;
}

// The mesh's vertex nearest to p.
Point3 nearest_vertex(const Mesh& mesh, const Point3& p)
{
    return *std::min_element(mesh.positions.begin(), mesh.positions.end(),
                             [&](const Point3& a, const Point3& b) {
                                 return squared_distance(a, p) < squared_distance(b, p);
                             });
}

// The copies every femur is read from besides its poses: half and twice its size, a hole of
// 3 mm radius (a gap in a segmentation) at its lesser trochanter and at its crest, and the
// closed femur turned at random (the reference's items moved with the turn).
std::vector<Copy> harder_copies(const Mesh& femur, const Mesh& closed, const Surface& reference,
                                const std::vector<std::uint32_t>& seeds)
{
    std::vector<Copy> copies;
    const Pose same{"", Eigen::Matrix3d::Identity(), {0, 0, 0}};
    for (const auto& [name, scale] : {std::pair{"half the size", 0.5}, {"twice the size", 2.0}})
        copies.push_back(
            {name, scaled(femur, scale), scaled_by(scale), "femur_proximal", "", scale});
    const Landcurve* trochanter = named_curve(reference, lesser_trochanter_landcurve_name);
    const Landmark* crest = named_point(reference, crest_landmark_name);
    if (trochanter != nullptr && crest != nullptr) {
        copies.push_back(
            {"hole at the lesser trochanter",
             with_hole(femur, nearest_vertex(femur, centre_of(trochanter->points)), 3.0), same});
        copies.push_back({"hole at the crest",
                          with_hole(femur, nearest_vertex(femur, crest->position), 3.0), same});
    }
    for (const std::uint32_t seed : seeds) {
        const Pose turned{"", random_turn(seed), {1.0 * seed, -2.0 * seed, 3.0}};
        copies.push_back({"closed, turned at random, seed " + std::to_string(seed),
                          posed(closed, turned), turned});
    }
    return copies;
}

} // namespace

TEST(FemurPoses, TheSameBoneGivesTheSameItemsInEveryPose)
{
    const ProximalFemurShape shape;
    const Mesh femur = proximal_femur(shape);
    const Eigen::Vector3d x = Eigen::Vector3d::UnitX(), y = Eigen::Vector3d::UnitY(),
                          z = Eigen::Vector3d::UnitZ();
    const Eigen::Matrix3d neck_up =
        Eigen::Quaterniond::FromTwoVectors(vec(shape.neck_direction()), z).toRotationMatrix();
    const Eigen::Matrix3d mirror_y = Eigen::Vector3d(1, -1, 1).asDiagonal();
    const Eigen::Matrix3d oblique = turn(37, z) * turn(71, x) * turn(-123, y);
    // The head lies towards +x, so a lateral tilt leans the shaft's top towards -x.
    const Pose poses[] = {
        {"head down", turn(180, x), {5, -3, 200}},
        {"z along the neck", neck_up, {0, 0, 0}},
        {"head down, z along the neck", turn(180, x) * neck_up, {-40, 10, 0}},
        {"lateral tilt 20", turn(-20, y), {0, 0, 0}},
        {"lateral tilt 30", turn(-30, y), {0, 0, 0}},
        {"medial tilt 20", turn(20, y), {0, 0, 0}},
        {"medial tilt 30", turn(30, y), {0, 0, 0}},
        {"oblique and moved", oblique, {10, 20, -30}},
        {"mirror", mirror_y, {0, 0, 0}},
        {"mirror, oblique and moved", oblique * mirror_y, {1, 2, 3}},
    };

    const Surface reference = analysed_femur(femur, "femur_proximal");
    ASSERT_EQ(reference.geometric_side, 1);
    const std::vector<std::string> names = item_names(reference);
    for (const char* name : femur_item_names)
        ASSERT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
    EXPECT_EQ(femur_message(reference), "");

    {
        // A file may wind its triangles either way: the head and the items placed by the
        // curvature do not depend on it. (The fossa step keeps only vertices whose normals face
        // the head's side, so an inward winding finds a fossa far down the shaft, which the
        // check leaves out, and says so.)
        SCOPED_TRACE("wound inwards");
        const Surface surface = analysed_femur(wound_inwards(femur), "femur_proximal");
        std::vector<std::string> but_fossa = names;
        but_fossa.erase(std::find(but_fossa.begin(), but_fossa.end(), fossa_landmark_name));
        EXPECT_EQ(item_names(surface), but_fossa);
        EXPECT_EQ(femur_message(surface).rfind(
                      "The femur analysis of femur_proximal: fossa left out: it lies", 0),
                  0u)
            << femur_message(surface);
        expect_items_near(surface, reference, {"", Eigen::Matrix3d::Identity(), {0, 0, 0}}, 1.0);
    }
    for (const Pose& pose : poses) {
        SCOPED_TRACE(pose.name);
        const Surface surface = analysed_femur(posed(femur, pose), "femur_proximal");
        EXPECT_EQ(surface.geometric_side, pose.mirrors() ? 0 : 1);
        EXPECT_EQ(item_names(surface), names);
        if (item_names(surface) == names)
            expect_items_near(surface, reference, pose, 1.0);
    }
}

TEST(FemurPoses, NoItemIsWrittenThatTheBoneContradictsAndWhatIsLeftOutIsSaid)
{
    // Copies that the analysis cannot read as well as the generated femur: each item it writes
    // lies within 3 mm of the upright open femur's, moved with the copy, and each it leaves out
    // is named in what the load says about the surface.
    const ProximalFemurShape shape;
    const Mesh femur = proximal_femur(shape);
    const Mesh closed = closed_proximal_femur(shape);
    const Pose upright{"upright", Eigen::Matrix3d::Identity(), {0, 0, 0}};
    // The shaft along +x and the head towards +y: the file's +z, which a surface without a
    // rim takes as up, runs across the bone.
    const Pose shaft_along_x{"closed, shaft along +x",
                             (Eigen::Matrix3d() << 0, 0, 1, 1, 0, 0, 0, 1, 0).finished(),
                             {0, 0, 0}};
    const Pose leaning{"", turn(-30, Eigen::Vector3d::UnitY()), {0, 0, 0}};
    const Surface reference = analysed_femur(femur, "femur_proximal");
    ASSERT_TRUE(holds_femur_item(reference));
    std::vector<Copy> copies = {
        {"closed, shaft along +x", posed(closed, shaft_along_x), shaft_along_x},
        {"closed, leaning 30 degrees", posed(closed, leaning), leaning},
        {"wrong side word", femur, upright, "femur_proximal_left",
         "The name of femur_proximal_left says left but its shape is that of a right femur; the "
         "side from the name is used; no lesser trochanter, shaft slice, crest or fossa is "
         "placed"},
        {"midpoint-subdivided", midpoint_subdivided(femur), upright},
        {"Loop-subdivided", loop_subdivided(femur), upright},
    };
    for (Copy& copy : harder_copies(femur, closed, reference, {1, 2, 9, 20}))
        copies.push_back(std::move(copy));
    for (const Copy& copy : copies)
        expect_copy_near_or_said(copy, reference);
}

TEST(FemurPoses, NoItemIsWrittenFarFromTheRealFemursOwnAndWhatIsLeftOutIsSaid)
{
    // The real femur opened across its shaft (a rim, so a natural frame) is the reference; the
    // copies are read from it, and the closed ones from the femur as stored. Turned at these
    // seeds, the closed femur once got a lesser trochanter and shaft slice 30 to 60 mm off,
    // round the shaft, and a crest and fossa 26 to 37 mm off, silently; a hole at the crest
    // moved it and the fossa 5 mm.
    // Its mirror image, a left femur, reads alike.
    Surface read;
    ASSERT_TRUE(parse_ply_file(KELVORAND_TEST_DATA "/real-femur/ProximalFemur.ply", read));
    const Mesh right{read.positions, read.triangles};
    const Pose mirror{"", Eigen::Matrix3d(Eigen::Vector3d(1, -1, 1).asDiagonal()), {0, 0, 0}};
    const Pose same{"", Eigen::Matrix3d::Identity(), {0, 0, 0}};
    const struct {
        Mesh closed;
        std::vector<std::uint32_t> seeds;
    } femurs[] = {{right, {3, 6, 13, 24, 30}}, {posed(right, mirror), {24}}};
    for (const auto& [closed, seeds] : femurs) {
        const Mesh femur = kept_above(closed, {0, 0, -1}, -50.0);
        const Surface reference = analysed_femur(femur, "ProximalFemur");
        const std::vector<std::string> names = item_names(reference);
        for (const char* name : femur_item_names)
            ASSERT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
        std::vector<Copy> copies = harder_copies(femur, closed, reference, seeds);
        // Vertex noise far below a scanner's resolution, from a fixed seed.
        for (const auto& [name, rms] : {std::pair{"noise 0.05 mm", 0.05}, {"noise 0.1 mm", 0.1}})
            copies.push_back({name, with_vertex_noise(femur, rms, 35), same});
        for (Copy& copy : copies) {
            copy.surface_name = "ProximalFemur";
            expect_copy_near_or_said(copy, reference);
        }
    }
}

TEST(FemurPoses, ARealFemurGetsItsHeadRightOrNoItemAtAll)
{
    // A closed real femur: no rim, so no natural frame, and height is the file's z. Its head,
    // by a least-squares sphere fit to the head's own vertices: centre and radius in file
    // coordinates (mm).
    Surface read;
    ASSERT_TRUE(parse_ply_file(KELVORAND_TEST_DATA "/real-femur/ProximalFemur.ply", read));
    const Mesh femur{read.positions, read.triangles};
    const Point3 head_centre{-20.87, -10.20, -26.58};
    const double head_radius = 22.7;

    const Eigen::Matrix3d oblique_mirror = turn(37, Eigen::Vector3d::UnitZ()) *
                                           turn(71, Eigen::Vector3d::UnitX()) *
                                           turn(-123, Eigen::Vector3d::UnitY()) *
                                           Eigen::Matrix3d(Eigen::Vector3d(1, -1, 1).asDiagonal());
    struct Case {
        Pose pose;
        bool found;
    } cases[] = {
        // Stored with the head towards -z, and turned over: the contour taken for the head-neck
        // junction lies elsewhere on the bone, and a boundary and a fovea 30 to 60 mm from the
        // head were once written here.
        {{"as stored", Eigen::Matrix3d::Identity(), {0, 0, 0}}, false},
        {{"turned over", turn(180, Eigen::Vector3d::UnitX()), {5, -3, 200}}, false},
        // A pose in which the contours do lead to the head: the check keeps what is right.
        {{"oblique mirror", oblique_mirror, {1, 2, 3}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pose.name);
        testing::internal::CaptureStderr();
        const Surface surface = analysed_femur(posed(femur, c.pose), "ProximalFemur");
        const std::string error = testing::internal::GetCapturedStderr();
        EXPECT_EQ(proximal_direction(surface).z, 1.0);
        if (!c.found) {
            EXPECT_EQ(error, "Failed to find boundary of FH\n");
            EXPECT_FALSE(holds_femur_item(surface));
            continue;
        }
        EXPECT_EQ(error, "");
        const Point3 centre = c.pose(head_centre);
        const auto boundary = std::find_if(
            surface.landcurves.begin(), surface.landcurves.end(),
            [](const Landcurve& curve) { return curve.name == head_neck_landcurve_name; });
        ASSERT_NE(boundary, surface.landcurves.end());
        Point3 sum;
        for (const Landmark& point : boundary->points)
            sum = sum + point.position;
        EXPECT_LT(distance((1.0 / static_cast<double>(boundary->points.size())) * sum, centre),
                  0.5 * head_radius);
        const auto fovea =
            std::find_if(surface.landmarks.begin(), surface.landmarks.end(),
                         [](const Landmark& point) { return point.name == fovea_landmark_name; });
        ASSERT_NE(fovea, surface.landmarks.end());
        EXPECT_LT(std::fabs(distance(fovea->position, centre) - head_radius), 5.0);
    }
}
