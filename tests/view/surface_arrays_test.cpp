#include "view/surface_arrays.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

Triangle triangle(std::int64_t a, std::int64_t b, std::int64_t c) { return {{a, b, c}}; }

} // namespace

// Triangles with a corner outside the vertices that have both a position and a normal are left
// out, the others keep their order and winding; the vertices go to single precision as GL
// rounds them.
TEST(SurfaceArrays, DrawsOnlyTrianglesWhoseCornersAllHaveAPositionAndANormal)
{
    const std::vector<Point3> positions = {{0.1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 1e-30}};
    const std::vector<Point3> normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    const std::vector<Triangle> triangles = {triangle(2, 1, 0), triangle(0, 1, 3),
                                             triangle(-1, 0, 1), triangle(1, 2, 0)};
    const SurfaceArrays a = surface_arrays(positions, normals, triangles, {}, {});
    EXPECT_EQ(a.vertex_count(), 3u);
    EXPECT_EQ(a.corners, (std::vector<std::uint32_t>{2, 1, 0, 1, 2, 0}));
    EXPECT_EQ(a.positions[0], static_cast<float>(0.1));
    EXPECT_EQ(a.normals.size(), 9u);
    EXPECT_TRUE(a.colours.empty());
}

// A coloured drawing has a colour for every vertex; those the colours do not reach take the
// fill colour.
TEST(SurfaceArrays, ColoursEveryVertexWithTheFillBeyondTheColoursGiven)
{
    const std::vector<Point3> points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const SurfaceArrays a = surface_arrays(points, points, {triangle(0, 1, 2)},
                                           {{0.1f, 0.2f, 0.3f, 0.5f}}, {1.0f, 0.0f, 0.0f, 0.5f});
    EXPECT_EQ(a.colours, (std::vector<float>{0.1f, 0.2f, 0.3f, 0.5f, 1, 0, 0, 0.5f, 1, 0, 0,
                                             0.5f}));
}
