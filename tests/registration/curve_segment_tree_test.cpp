// The tree of a curve's segments against the scan over every segment: the same point to the
// bit, ties and degenerate segments included, and far fewer segments tried on a long curve.
#include "registration/curve_segment_tree.h"
#include "registration/reprojection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

std::vector<Landmark> curve_of(const std::vector<Point3>& positions)
{
    std::vector<Landmark> points(positions.size());
    for (std::size_t i = 0; i < positions.size(); ++i)
        points[i].position = positions[i];
    return points;
}

bool same_bits(const Point3& a, const Point3& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Points on a coarse integer lattice in the plane z = 0, so that queries on the lattice are
// often equally near to several segments, with runs of repeated points (segments of zero
// length).
std::vector<Point3> lattice_walk(std::mt19937& random, std::size_t n, bool all_repeated)
{
    std::uniform_int_distribution<int> step(-1, 1);
    const auto unit = [&] { return static_cast<double>(step(random)); };
    std::vector<Point3> positions;
    Point3 p{0, 0, 0};
    for (std::size_t i = 0; i < n; ++i) {
        if (!all_repeated && random() % 4 != 0)
            p = p + Point3{unit(), unit(), 0.0};
        positions.push_back(p);
    }
    return positions;
}

} // namespace

TEST(CurveSegmentTree, AnswersAsTheScanToTheBit)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> spread(-6.0, 6.0);
    struct Kind {
        const char* why;
        std::size_t n;
        bool all_repeated;
        bool smooth; // points on a noisy helix instead of the lattice
    };
    const Kind kinds[] = {
        {"no points", 0, false, false},
        {"one point", 1, false, false},
        {"two points", 2, false, false},
        {"three points", 3, false, false},
        {"one place repeated", 9, true, false},
        {"a short lattice walk", 12, false, false},
        {"a long lattice walk", 400, false, false},
        {"a long helix", 700, false, true},
    };
    for (const Kind& kind : kinds) {
        for (const bool closed : {false, true}) {
            SCOPED_TRACE(std::string(kind.why) + (closed ? ", closed" : ", open"));
            std::vector<Point3> positions = lattice_walk(random, kind.n, kind.all_repeated);
            if (kind.smooth)
                for (std::size_t i = 0; i < positions.size(); ++i) {
                    const double a = 0.05 * static_cast<double>(i);
                    positions[i] = {5 * std::cos(a) + 1e-3 * spread(random), 5 * std::sin(a),
                                    0.01 * static_cast<double>(i)};
                }
            const std::vector<Landmark> points = curve_of(positions);
            const CurveSegmentTree tree(points, closed);
            std::vector<Point3> queries;
            for (int q = 0; q < 300; ++q)
                queries.push_back({spread(random), spread(random), spread(random)});
            for (int q = 0; q < 200; ++q) // on the lattice: ties between segments
                queries.push_back({std::round(spread(random)), std::round(spread(random)), 0.0});
            for (const Point3& p : positions) // on the curve itself
                queries.push_back(p);
            queries.push_back({1e9, -1e9, 3e8}); // far off: the ends of an open curve win
            for (const Point3& query : queries) {
                const Point3 expected = find_closest_point_on_curve(points, closed, query).position;
                const Landmark found = tree.closest(points, query);
                ASSERT_TRUE(same_bits(found.position, expected))
                    << "query " << query.x << " " << query.y << " " << query.z;
                EXPECT_TRUE(found.name.empty());
            }
        }
    }
}

// A rim of as many points as an open surface has border vertices: each query near the curve
// tries a handful of segments, not all of them.
TEST(CurveSegmentTree, TriesFewSegmentsOnALongCurve)
{
    const std::size_t n = 100000;
    std::vector<Point3> positions;
    for (std::size_t i = 0; i < n; ++i) {
        const double a = 2 * M_PI * static_cast<double>(i) / static_cast<double>(n);
        positions.push_back({30 * std::cos(a), 30 * std::sin(a), 0.0});
    }
    const std::vector<Landmark> points = curve_of(positions);
    for (const bool closed : {false, true}) {
        const CurveSegmentTree tree(points, closed);
        for (std::size_t i = 0; i < n; i += 997) {
            const Point3 near = positions[i] + Point3{1e-3, -2e-3, 1e-3};
            ASSERT_TRUE(same_bits(tree.closest(points, near).position,
                                  find_closest_point_on_curve(points, closed, near).position));
        }
        const auto queries = static_cast<double>(n / 997 + 1);
        EXPECT_LT(static_cast<double>(tree.candidates_tried()) / queries, 64.0)
            << (closed ? "closed" : "open");
    }
}
