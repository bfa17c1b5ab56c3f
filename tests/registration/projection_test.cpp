// Putting points onto a surface along the normal at their nearest vertex, the tangent frame of
// the place they land, snapping onto curves and the re-projection of a surface's annotations.
#include "registration/curve_segment_tree.h"
#include "registration/projection.h"
#include "registration/reprojection.h"

#include "analysis/surface_geometry.h"
#include "base/c_locale.h"
#include "state/working_state.h"
#include "surface/barycentric.h"
#include "surface/wrl_surface_reader.h"
#include "tests/fixtures/expect_near.h"
#include "tests/fixtures/temp_files.h"
#include "tests/registration/pair_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

namespace {

// Used where every expected value is exact on the unit grid or built from sqrt(0.5); the sphere
// test uses looser bounds of its own.
constexpr double tolerance = 1e-12;

// The square grid from (0, 0) to (4, 4) in z = 0 with unit spacing as LR surface: vertex
// (i, j) is number 5 i + j, every normal is +z, cell (i, j) holds triangles 8 i + 2 j
// (corners (i, j), (i + 1, j), (i + 1, j + 1)) and 8 i + 2 j + 1 (corners (i, j),
// (i + 1, j + 1), (i, j + 1)). Its max_radius is set to 4, so that distances along the normal
// come out exact and a hit as near as the vertex is a tie.
class FlatGrid : public testing::Test {
protected:
    void SetUp() override
    {
        fill_surface(surface, flat_grid(4.0, 5));
        compute_bounds_and_radii(surface);
        // Assigned after compute_bounds_and_radii, so the 4 is what projection sees, whatever that
        // call computed.
        surface.max_radius = 4.0f;
    }

    WorkingState state;
    // Binds into state, so each test fills and projects the surface the state holds; state is
    // declared first, so it is constructed before this reference binds to it.
    Surface& surface = *state.lr_surface;
};

TEST_F(FlatGrid, PointsLandOnTheNearestHitOrOnTheirVertex)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* why;
        Point3 query;
        Point3 position;
        // A landing on a vertex is written as that vertex three times, e.g. {22, 22, 22} for
        // vertex (4, 2).
        std::array<std::int64_t, 3> triangle;
        // The weights are the shares of the second and third corner: (1.25, 1.5) = v6 + 0.25 (v12
        // − v6) + 0.25 (v7 − v6), with v6 = (1, 1), v12 = (2, 2) and v7 = (1, 2).
        std::array<double, 2> weights;
    };
    // (1.25, 1.5) lies in cell (1, 1) above its diagonal, so it is in triangle 8 + 2 + 1 = 11 with
    // corners 6, 12, 7. (1.5, 1.5) lies on the diagonal shared by triangles 10 and 11, and 10 is
    // expected. (6, 2, 1) has no triangle beneath it, so it goes to its nearest vertex, 5 · 4 + 2
    // = 22.
    const Case cases[] = {
        {"on a vertex: no hit is nearer", {1, 1, 0}, {1, 1, 0}, {6, 6, 6}, {0, 0}},
        {"straight above a vertex: the hit is as near as the vertex",
         {1, 1, 2},
         {1, 1, 0},
         {6, 6, 6},
         {0, 0}},
        {"above a triangle", {1.25, 1.5, 2}, {1.25, 1.5, 0}, {6, 12, 7}, {0.25, 0.25}},
        {"below it: the line counts both ways",
         {1.25, 1.5, -2},
         {1.25, 1.5, 0},
         {6, 12, 7},
         {0.25, 0.25}},
        {"on a shared edge: the first of the two triangles",
         {1.5, 1.5, 1},
         {1.5, 1.5, 0},
         {6, 11, 12},
         {0, 0.5}},
        {"beside the surface: the line misses every triangle",
         {6, 2, 1},
         {4, 2, 0},
         {22, 22, 22},
         {0, 0}},
        {"not a number: vertex 0, nothing spreads", {nan, 1, 1}, {0, 0, 0}, {0, 0, 0}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const Landmark result = project_onto_surface(state, surface, c.query);
        expect_point_near(result.position, c.position, tolerance);
        EXPECT_EQ(result.triangle, c.triangle);
        EXPECT_NEAR(result.weights[0], c.weights[0], tolerance);
        EXPECT_NEAR(result.weights[1], c.weights[1], tolerance);
        // Every case lands on the +z surface, the NaN case too, so all of them share the frame
        // that tangent_frame gives for +z.
        expect_point_near(result.tangent1, {0, -1, 0}, tolerance);
        expect_point_near(result.tangent2, {1, 0, 0}, tolerance);
        EXPECT_TRUE(result.name.empty());
        // Projection sets only geometry: the name stays empty and vertex_index and partner stay
        // −1.
        EXPECT_EQ(result.vertex_index, -1);
        EXPECT_EQ(result.partner, -1);
    }
}

TEST(TangentFrame, SpansThePlaneAcrossTheDominantAxis)
{
    struct Case {
        Point3 normal, tangent1, tangent2;
    };
    // In each non-zero case tangent2 equals normal × tangent1, e.g. (0, 0, 1) × (0, −1, 0) = (1,
    // 0, 0). A zero normal gives zero tangents.
    const Case cases[] = {
        {{0, 0, 1}, {0, -1, 0}, {1, 0, 0}},
        {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
        {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}},
        {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        // Filled with 9s, so a case passes only if tangent_frame writes both outputs, zeros
        // included.
        Point3 tangent1{9, 9, 9}, tangent2{9, 9, 9};
        tangent_frame(c.normal, tangent1, tangent2);
        expect_point_near(tangent1, c.tangent1, tolerance);
        expect_point_near(tangent2, c.tangent2, tolerance);
    }
}

// The HR surface is searched through the vertex grid: points near a sphere land on it on their
// side, inside a triangle or, where a vertex is nearer than every hit, on that vertex.
TEST(Projection, PointsNearTheHrSphereLandOnItOnTheirSide)
{
    WorkingState state;
    // load_pair needs both meshes, but only the HR sphere is projected onto here.
    load_pair(state, icosphere(1, 10.0), icosphere(2, 10.0));
    const Surface& hr = *state.hr_surface;
    // The fixed seed gives the same 50 queries on every run.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> coordinate(-1.0, 1.0), radius(8.0, 12.0);
    int inside_triangles = 0;
    for (int i = 0; i < 50; ++i) {
        Point3 query{coordinate(random), coordinate(random), coordinate(random)};
        normalized(query, query);
        // Scaled to a length between 8 and 12, so each query lies at most 2 off the radius-10
        // sphere, on either side of it.
        query = radius(random) * query;
        const Landmark result = project_onto_surface(state, hr, query);
        const auto [a, b, c] = result.triangle;
        // A vertex landing repeats one vertex in all three corners; any other triple is a landing
        // inside a triangle.
        if (a != b || b != c)
            ++inside_triangles;
        Point3 on_triangle;
        // Interpolating again from the triangle and weights must give back the stored position.
        ASSERT_TRUE(interpolate_at_triangle(hr.positions, result, on_triangle));
        expect_point_near(result.position, on_triangle, 1e-9);
        // These are barycentric bounds, with a little slack for rounding.
        EXPECT_GE(result.weights[0], -1e-12);
        EXPECT_GE(result.weights[1], -1e-12);
        EXPECT_LE(result.weights[0] + result.weights[1], 1.000000000001);
        const double landed = std::sqrt(dot(result.position, result.position));
        // 10 is the upper bound for points on the triangles of the radius-10 sphere; 9.5 leaves
        // room for triangles lying inside it.
        EXPECT_GT(landed, 9.5);
        EXPECT_LE(landed, 10.0 + 1e-9);
        // A query is at most 2 off the sphere, so 3 leaves room for how deep the triangles sit.
        EXPECT_LT(squared_distance(result.position, query), 3.0 * 3.0);
        EXPECT_NEAR(dot(result.tangent1, result.tangent1), 1.0, 1e-12);
        EXPECT_NEAR(dot(result.tangent1, result.tangent2), 0.0, 1e-12);
    }
    // More than 10 of the 50 landing inside triangles shows that the checks above were not met
    // only through vertex landings.
    EXPECT_GT(inside_triangles, 10);
}

TEST(Projection, ASurfaceWithoutVerticesLeavesThePointAlone)
{
    WorkingState state;
    // A default WorkingState's HR surface has no vertices.
    const Landmark result = project_onto_surface(state, *state.hr_surface, {1, 2, 3});
    expect_point_near(result.position, {1, 2, 3}, tolerance);
    expect_point_near(result.tangent1, {}, tolerance);
}

std::vector<Landmark> curve(const std::vector<Point3>& positions)
{
    // Gives the same result as points_at: positions only, with every other field at its default.
    std::vector<Landmark> points(positions.size());
    for (std::size_t i = 0; i < positions.size(); ++i)
        points[i].position = positions[i];
    return points;
}

TEST(ClosestPointOnCurve, EndsOfOpenCurvesExtendAndClosedCurvesWrap)
{
    const std::vector<Point3> segment{{0, 0, 0}, {2, 0, 0}};
    // (3, −1) is nearest the shared corner (2, 0), because neither segment reaches past the inner
    // end.
    const std::vector<Point3> bend{{0, 0, 0}, {2, 0, 0}, {2, 2, 0}};
    // Open: the first segment, extended backwards, reaches (−1, 0) at distance 1. Closed: the
    // closing segment gives (0, 1), also at distance 1, while the first segment is not extended
    // and only reaches (0, 0), at distance √2. So (0, 1) is expected.
    const std::vector<Point3> triangle{{0, 0, 0}, {2, 0, 0}, {0, 2, 0}};
    struct Case {
        const char* why;
        std::vector<Point3> points;
        bool closed;
        Point3 query, expected;
    };
    const Case cases[] = {
        {"one segment: clamped beyond its end", segment, false, {3, 1, 0}, {2, 0, 0}},
        {"one segment: clamped before its start", segment, false, {-1, 1, 0}, {0, 0, 0}},
        {"inside a segment", segment, false, {1, 5, 0}, {1, 0, 0}},
        {"the first segment extends backwards", bend, false, {-1, 1, 0}, {-1, 0, 0}},
        {"the last segment extends forwards", bend, false, {3, 4, 0}, {2, 4, 0}},
        {"the inner ends are clamped", bend, false, {3, -1, 0}, {2, 0, 0}},
        {"open: the extended first segment is nearest", triangle, false, {-1, 1, 0}, {-1, 0, 0}},
        {"closed: the segment back to the first point", triangle, true, {-1, 1, 0}, {0, 1, 0}},
        {"no points: the origin", {}, true, {5, 5, 5}, {0, 0, 0}},
        {"coincident points: that point", {{1, 1, 1}, {1, 1, 1}}, false, {4, 4, 4}, {1, 1, 1}},
        {"a single point: that point", {{1, 2, 3}}, false, {4, 4, 4}, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const Landmark result = find_closest_point_on_curve(curve(c.points), c.closed, c.query);
        expect_point_near(result.position, c.expected, tolerance);
        // Snapping sets only a position; the tangents stay zero.
        expect_point_near(result.tangent1, {}, tolerance);
        EXPECT_TRUE(result.name.empty());
    }
}

// Curves too short for a neighbour on each side: no reading past either end.
TEST(CurveTangents, ShortCurvesTakeWhatNeighboursTheyHave)
{
    const double r = std::sqrt(0.5);
    struct Case {
        std::vector<Point3> points;
        bool closed;
        std::vector<Point3> tangents;
    };
    // Open pair: both points get (2, 2, 0) normalised, (r, r, 0). Closed pair: each point has the
    // other point as its neighbour on both sides, and a zero tangent is expected. A single point
    // gets zero either way.
    const Case cases[] = {
        {{{1, 2, 3}}, false, {{0, 0, 0}}},
        {{{1, 2, 3}}, true, {{0, 0, 0}}},
        {{{0, 0, 0}, {2, 2, 0}}, false, {{r, r, 0}, {r, r, 0}}},
        {{{0, 0, 0}, {2, 2, 0}}, true, {{0, 0, 0}, {0, 0, 0}}},
    };
    for (const Case& c : cases) {
        std::vector<Landmark> points = curve(c.points);
        for (Landmark& point : points)
            point.tangent2 = {1, 1, 1};
        set_curve_tangents(points, c.closed);
        for (std::size_t i = 0; i < points.size(); ++i) {
            expect_point_near(points[i].tangent1, c.tangents[i], tolerance);
            expect_point_near(points[i].tangent2, {}, tolerance);
        }
    }
}

TEST_F(FlatGrid, ReprojectionPutsEveryAnnotationOnTheSurfaceWithItsTangents)
{
    Landmark landmark;
    landmark.name = "tip";
    landmark.partner = 3;
    landmark.position = {1.25, 1.5, 3};
    // Preset so the test shows that a landmark's tangents are cleared rather than given a frame.
    landmark.tangent1 = landmark.tangent2 = {1, 1, 1};
    surface.landmarks = {landmark};
    surface.semilandmarks = curve({{2.5, 2.25, -1}});

    Landcurve open;
    open.control_points = curve({{0.5, 0.5, 1}, {3.5, 0.5, 1}, {3.5, 3.5, 1}});
    // (2, 3) is 1.5 from the second segment and 2.5 from the first, so it snaps to (3.5, 3). (1,
    // 0) snaps to (1, 0.5) on the first segment.
    open.points = curve({{2, 3, 4}, {1, 0, 7}});
    Landcurve closed;
    closed.closed = true;
    closed.control_points = curve({{1, 1, 1}, {3, 1, 1}, {3, 3, 1}, {1, 3, 1}});
    closed.points = closed.control_points;
    for (Landmark& point : closed.points)
        point.tangent2 = {5, 5, 5};
    surface.landcurves = {open, closed};

    reproject_landmarks(state, surface);

    const Landmark& tip = surface.landmarks[0];
    expect_point_near(tip.position, {1.25, 1.5, 0}, tolerance);
    EXPECT_EQ(tip.triangle, (std::array<std::int64_t, 3>{6, 12, 7}));
    expect_point_near(tip.tangent1, {}, tolerance);
    expect_point_near(tip.tangent2, {}, tolerance);
    EXPECT_EQ(tip.name, "tip");
    EXPECT_EQ(tip.partner, 3);

    const Landmark& semilandmark = surface.semilandmarks[0];
    expect_point_near(semilandmark.position, {2.5, 2.25, 0}, tolerance);
    // (2.5, 2.25) lies in cell (2, 2) below its diagonal, so it is in triangle 8 · 2 + 2 · 2 = 20
    // with corners 12, 17, 18. Unlike the landmark, it gets the +z frame.
    EXPECT_EQ(semilandmark.triangle, (std::array<std::int64_t, 3>{12, 17, 18}));
    expect_point_near(semilandmark.tangent1, {0, -1, 0}, tolerance);
    expect_point_near(semilandmark.tangent2, {1, 0, 0}, tolerance);

    const double r = std::sqrt(0.5);
    const Landcurve& o = surface.landcurves[0];
    // Control points straight onto the surface; working points onto the polyline first.
    const Point3 control[] = {{0.5, 0.5, 0}, {3.5, 0.5, 0}, {3.5, 3.5, 0}};
    // Each end takes the direction to its only neighbour; the middle point takes (3.5, 3.5) −
    // (0.5, 0.5) = (3, 3), normalised.
    const Point3 control_tangents[] = {{1, 0, 0}, {r, r, 0}, {0, 1, 0}};
    for (std::size_t i = 0; i < 3; ++i) {
        expect_point_near(o.control_points[i].position, control[i], tolerance);
        expect_point_near(o.control_points[i].tangent1, control_tangents[i], tolerance);
    }
    expect_point_near(o.points[0].position, {3.5, 3, 0}, tolerance);
    expect_point_near(o.points[1].position, {1, 0.5, 0}, tolerance);
    for (const Landmark& point : o.points) {
        Point3 on_triangle;
        ASSERT_TRUE(interpolate_at_triangle(surface.positions, point, on_triangle));
        expect_point_near(on_triangle, point.position, tolerance);
        // The two working points make their own open curve: (1, 0.5) − (3.5, 3) = (−2.5, −2.5),
        // normalised, gives (−r, −r, 0) for both.
        expect_point_near(point.tangent1, {-r, -r, 0}, tolerance);
    }

    const Landcurve& c = surface.landcurves[1];
    // Each is next − previous with wrapping, normalised; for point 0 that is (3, 1) − (1, 3) = (2,
    // −2), giving (r, −r, 0).
    const Point3 wrapped_tangents[] = {{r, -r, 0}, {r, r, 0}, {-r, r, 0}, {-r, -r, 0}};
    // The working points copy the control points, so they snap onto the same corners and both
    // lists must agree.
    for (const auto* points : {&c.control_points, &c.points}) {
        for (std::size_t i = 0; i < 4; ++i) {
            expect_point_near((*points)[i].position,
                              {c.control_points[i].position.x, c.control_points[i].position.y, 0},
                              tolerance);
            expect_point_near((*points)[i].tangent1, wrapped_tangents[i], tolerance);
            expect_point_near((*points)[i].tangent2, {}, tolerance);
        }
    }
}

} // namespace

// One face of 100 000 corners, a flat disc: its rim becomes a landcurve with a point on every
// border vertex, whose working points are snapped onto the curve and put back on the disc. A
// snap that tried every segment for every point would take minutes here.
TEST(Reprojection, ARimOfAWrlFaceWithManyCornersStaysOnTheRim)
{
    const std::size_t corners = 100000;
    const double radius = 30.0;
    std::string text = "#VRML V2.0 utf8\nShape { geometry IndexedFaceSet {\n"
                       "coord Coordinate { point [\n";
    std::string face = "coordIndex [\n";
    for (std::size_t i = 0; i < corners; ++i) {
        const double a = 2 * M_PI * static_cast<double>(i) / static_cast<double>(corners);
        // %f writes six decimals, so each vertex lies within about 1e-6 of radius 30, well inside
        // the 1e-5 checked below.
        text += c_format("%f %f 0,\n", radius * std::cos(a), radius * std::sin(a));
        face += std::to_string(i) + ", ";
    }
    // This closes the point list and Coordinate, then writes the one face ended by −1 and closes
    // IndexedFaceSet and Shape.
    text += "] }\n" + face + "-1\n] } }\n";
    TempDirectory directory;
    WorkingState state;
    Surface& surface = *state.lr_surface;
    ASSERT_TRUE(parse_wrl_file(directory.write("disc.wrl", text), surface));
    ASSERT_EQ(surface.vertex_count, static_cast<std::int64_t>(corners));
    // One face of n corners is split into n − 2 triangles.
    ASSERT_EQ(surface.triangle_count, static_cast<std::int64_t>(corners - 2));
    // The geometry analysis is what produces the rim landcurve checked next.
    analyse_surface_geometry(surface);
    ASSERT_EQ(surface.landcurves.size(), 1u);
    ASSERT_EQ(surface.landcurves[0].points.size(), corners);
    reproject_landmarks(state, surface);
    const Landcurve& rim = surface.landcurves[0];
    ASSERT_EQ(rim.points.size(), corners);
    // ASSERT inside the loop stops at the first bad point instead of reporting up to 100 000
    // failures.
    for (const Landmark& point : rim.points) {
        const Point3& p = point.position;
        ASSERT_NEAR(std::hypot(p.x, p.y), radius, 1e-5);
        // z is compared exactly because every vertex was written with z 0.
        ASSERT_EQ(p.z, 0.0);
        // tangent2 is expected cleared on curve points, as in the closed-curve case above.
        ASSERT_EQ(point.tangent2.x, 0.0);
    }
}
