// The check of the found items against the fitted head and the bone's own frame: an item where
// no femur has it is not added, nor is any item built on it, and each is named with why; a
// boundary whose head is no femoral head is refused.
#include "analysis/femur_analyser.h"
#include "analysis/point_sets.h"
#include "analysis/surface_geometry.h"

#include "surface/ply_surface_reader.h"
#include "tests/analysis/femur_steps_fixture.h"
#include "tests/fixtures/proximal_femur.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A right femur's frame about a head of radius 20 at the origin: up +z, the shaft axis 40 mm
// lateral of the head (towards -x), so medial is +x and posterior +y (up x medial).
FemurAnatomy upright_anatomy()
{
    FemurAnatomy anatomy{};
    anatomy.shaft_point = {-40, 0, -60};
    anatomy.up = {0, 0, 1};
    anatomy.medial = {1, 0, 0};
    anatomy.posterior = {0, 1, 0};
    anatomy.shaft_radius = 14.0;
    anatomy.head_cover = 0.9;
    anatomy.head_facing = {0.6, 0, 0.8};
    anatomy.valid = true;
    return anatomy;
}

Point3 mirrored(const Point3& p) { return {p.x, -p.y, p.z}; }

} // namespace

TEST(FemurPlausibility, AnItemWhereNoFemurHasItIsLeftOutWithWhatIsBuiltOnIt)
{
    // A femur has the lesser trochanter 30 to 90 mm below the head centre and 40 to 90 mm from
    // it, at least 5 mm behind the shaft axis and from 5 mm lateral to 30 mm medial of it; the
    // crest 15 mm above to 25 mm below and 30 to 60 mm away, the fossa 15 mm above to 25 mm
    // below and 20 to 50 mm away, both behind the axis and no more than 20 mm medial of it.
    const Point3 trochanter{-30, 12, -70}, shaft{-40, 0, -70}, crest{-30, 20, -5},
        fossa{-25, 15, -5}, fovea{12, 0, 16};
    const Point3 up{0, 0, 1}, tilted_up{0.5, 0, 0.866};
    const struct {
        const char* name;
        std::uint8_t side;
        Point3 up;
        Point3 trochanter, shaft, crest, fossa, fovea;
        std::vector<Point3> gaps; // rim vertices of holes in the surface
        FemurAnalyser::Implausible expected;
        std::vector<std::string> said; // the start of each withheld text
    } cases[] = {
        {"where a femur has them",
         1,
         up,
         trochanter,
         shaft,
         crest,
         fossa,
         fovea,
         {},
         {false, false, false, false, false},
         {}},
        {"a left femur, mirrored",
         0,
         up,
         mirrored(trochanter),
         mirrored(shaft),
         mirrored(crest),
         mirrored(fossa),
         fovea,
         {},
         {false, false, false, false, false},
         {}},
        {"a right femur's items called left",
         0,
         up,
         trochanter,
         shaft,
         crest,
         fossa,
         fovea,
         {},
         {true, true, true, true, false},
         {"lesser trochanter left out: it lies 12 mm in front of the shaft axis, where a left "
          "femur has it at least 5 mm behind",
          "shaft slice left out: built on the lesser trochanter",
          "crest left out: built on the lesser trochanter",
          "fossa left out: built on the lesser trochanter"}},
        {"lesser trochanter beside the head",
         1,
         up,
         {0, 45, -5},
         shaft,
         crest,
         fossa,
         fovea,
         {},
         {true, true, true, true, false},
         {"lesser trochanter left out: it lies 5 mm below the head centre and 45 mm from it, "
          "where a femur has it 30 mm below to 90 mm below and 40 to 90 mm away",
          "shaft slice left out: built on the lesser trochanter",
          "crest left out: built on the lesser trochanter",
          "fossa left out: built on the lesser trochanter"}},
        {"lesser trochanter lateral, round the shaft",
         1,
         up,
         {-55, 8, -70},
         shaft,
         crest,
         fossa,
         fovea,
         {},
         {true, true, true, true, false},
         {"lesser trochanter left out: it lies 15 mm lateral of the shaft axis, where a femur "
          "has it from 5 mm lateral to 30 mm medial of it"}},
        {"crest above the head",
         1,
         up,
         trochanter,
         shaft,
         {-30, 0, 40},
         fossa,
         fovea,
         {},
         {false, false, true, true, false},
         {"crest left out: it lies 40 mm above the head centre and 50 mm from it, where a femur "
          "has it 15 mm above to 25 mm below and 30 to 60 mm away",
          "fossa left out: built on the crest"}},
        {"crest in front of the neck",
         1,
         up,
         trochanter,
         shaft,
         {-30, -20, -5},
         fossa,
         fovea,
         {},
         {false, false, true, true, false},
         {"crest left out: it lies 20 mm in front of the shaft axis"}},
        {"fossa down the shaft",
         1,
         up,
         trochanter,
         shaft,
         crest,
         {-20, 0, -40},
         fovea,
         {},
         {false, false, false, true, false},
         {"fossa left out: it lies 40 mm below"}},
        {"fossa 23 mm below a head of 20 mm",
         1,
         up,
         trochanter,
         shaft,
         crest,
         {-25, 15, -23},
         fovea,
         {},
         {false, false, false, false, false},
         {}},
        {"shaft slice in the head",
         1,
         up,
         trochanter,
         {0, 0, -10},
         crest,
         fossa,
         fovea,
         {},
         {false, true, false, false, false},
         {"shaft slice left out: it lies 10 mm below"}},
        {"shaft slice beside the shaft",
         1,
         up,
         trochanter,
         {-40, 25, -70},
         crest,
         fossa,
         fovea,
         {},
         {false, true, false, false, false},
         {"shaft slice left out: its centre lies 25 mm from the shaft axis"}},
        {"sought along an up 30 degrees off the shaft",
         1,
         tilted_up,
         trochanter,
         shaft,
         crest,
         fossa,
         fovea,
         {},
         {false, true, true, true, false},
         {"shaft slice left out: it was sought along an up direction 30 degrees off the shaft "
          "axis, where at most 12 finds it",
          "crest left out: it was sought along an up direction 30 degrees",
          "fossa left out: built on the crest"}},
        {"a hole beside the crest",
         1,
         up,
         trochanter,
         shaft,
         crest,
         fossa,
         fovea,
         {{-30, 23, -5}},
         {false, false, true, true, false},
         {"crest left out: it lies 3 mm from a gap in the surface",
          "fossa left out: built on the crest"}},
        {"fovea on the neck's side of the head",
         1,
         up,
         trochanter,
         shaft,
         crest,
         fossa,
         {-12, 0, -16},
         {},
         {false, false, false, false, true},
         {"fovea left out: it lies on the neck's side of the head"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Surface surface = bare_surface(c.gaps);
        surface.on_rim.assign(c.gaps.size(), 1);
        FemurAnalyser analyser;
        bind(analyser, surface, c.side);
        analyser.frame.u = c.up;
        analyser.anatomy = upright_anatomy();
        if (c.side == 0)
            analyser.anatomy.posterior = {0, -1, 0};
        analyser.head_centre = {0, 0, 0};
        analyser.head_radius = 20.0;
        analyser.fovea = c.fovea;
        analyser.lesser_trochanter = rows_of({c.trochanter});
        analyser.shaft_slice = rows_of({c.shaft});
        analyser.crest_point = c.crest;
        analyser.fossa_points = {c.fossa};
        analyser.fossa_point = c.fossa;
        analyser.check_items_against_head();
        EXPECT_EQ(analyser.implausible.lesser_trochanter, c.expected.lesser_trochanter);
        EXPECT_EQ(analyser.implausible.shaft_slice, c.expected.shaft_slice);
        EXPECT_EQ(analyser.implausible.crest, c.expected.crest);
        EXPECT_EQ(analyser.implausible.fossa, c.expected.fossa);
        EXPECT_EQ(analyser.implausible.fovea, c.expected.fovea);
        ASSERT_GE(analyser.withheld.size(), c.said.size());
        for (std::size_t i = 0; i < c.said.size(); ++i)
            EXPECT_EQ(analyser.withheld[i].rfind(c.said[i], 0), 0u) << analyser.withheld[i];
        // The note for the status line says the same, after nothing else: every item was found.
        std::string note;
        for (const std::string& text : analyser.withheld)
            note += (note.empty() ? "" : "; ") + text;
        EXPECT_EQ(analyser.left_out_note(), note);
    }
}

TEST(FemurPlausibility, ABoneWithoutAShaftKeepsItsHeadButNoItemPlacedBySide)
{
    // A scan of the head and neck alone: nothing tells which side of the shaft is behind.
    FemurAnalyser analyser;
    analyser.anatomy = upright_anatomy();
    analyser.anatomy.valid = false;
    analyser.head_radius = 20.0;
    analyser.head_neck_boundary = rows_of({{-6, 0, -8}});
    EXPECT_EQ(analyser.head_contradiction(), "");
    analyser.fovea = {12, 0, 16};
    analyser.lesser_trochanter = rows_of({{-30, 12, -70}});
    analyser.shaft_slice = rows_of({{-40, 0, -70}});
    analyser.crest_point = {-30, 20, -5};
    analyser.check_items_against_head();
    EXPECT_FALSE(analyser.implausible.fovea);
    EXPECT_TRUE(analyser.implausible.lesser_trochanter && analyser.implausible.shaft_slice &&
                analyser.implausible.crest);
    ASSERT_FALSE(analyser.withheld.empty());
    EXPECT_EQ(analyser.withheld.front(), "lesser trochanter left out: the bone shows no shaft "
                                         "beyond 50 mm from the head centre to tell its sides by");
}

TEST(FemurPlausibility, AHeadThatIsNoFemoralHeadRefusesItsBoundary)
{
    // A head of radius 20 at the origin on the upright frame, its boundary 10 mm down the neck.
    const struct {
        const char* name;
        double radius;
        double cover;
        double shaft_radius;
        Point3 facing;
        Point3 boundary_centre;
        const char* said; // "" for a femoral head
    } cases[] = {
        {"a femoral head", 20.0, 0.9, 14.0, {0.6, 0, 0.8}, {-6, 0, -8}, ""},
        {"half the size",
         10.0,
         0.9,
         7.0,
         {0.6, 0, 0.8},
         {-3, 0, -4},
         "the head's radius is 10 mm, where a femoral head's is 15 to 35 mm"},
        {"twice the size",
         40.0,
         0.9,
         28.0,
         {0.6, 0, 0.8},
         {-12, 0, -16},
         "the head's radius is 40 mm"},
        {"a rounded patch",
         20.0,
         0.25,
         14.0,
         {0.6, 0, 0.8},
         {-6, 0, -8},
         "the head it closes covers 25% of its sphere, where a femoral head covers more than "
         "half"},
        {"narrower than the shaft",
         20.0,
         0.9,
         22.0,
         {0.6, 0, 0.8},
         {-6, 0, -8},
         "the head it closes is no wider than the shaft"},
        {"facing the shaft",
         20.0,
         0.9,
         14.0,
         {0.6, 0, -0.8},
         {-6, 0, 8},
         "the head it closes faces the shaft"},
        {"boundary beyond the head",
         20.0,
         0.9,
         14.0,
         {0.6, 0, 0.8},
         {6, 0, 8},
         "it lies on the far side of the head from the neck"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FemurAnalyser analyser;
        analyser.anatomy = upright_anatomy();
        analyser.anatomy.head_cover = c.cover;
        analyser.anatomy.shaft_radius = c.shaft_radius;
        analyser.anatomy.head_facing = c.facing;
        analyser.head_radius = c.radius;
        analyser.head_neck_boundary = rows_of({c.boundary_centre});
        const std::string why = analyser.head_contradiction();
        EXPECT_EQ(why.rfind(c.said, 0), 0u) << why;
        EXPECT_EQ(why.empty(), *c.said == '\0') << why;
        if (!why.empty()) {
            // As the analysis leaves it after refusing the boundary.
            analyser.boundary_failed = analyser.lesser_trochanter_failed = true;
            analyser.boundary_refusal = why;
            EXPECT_EQ(analyser.left_out_note(),
                      "head-neck boundary left out: " + why + ", so no item is placed");
        }
    }
}

TEST(FemurPlausibility, OnlyTheHeadsOwnContourClosesAFemoralHead)
{
    // Every other closed contour of a femur's curvature (round the greater trochanter, the
    // lesser one, the shaft), taken as the head-neck boundary, brings a "head" of its own; the
    // bone's shape about it refuses each, and keeps the head's own.
    Surface read;
    ASSERT_TRUE(parse_ply_file(KELVORAND_TEST_DATA "/real-femur/ProximalFemur.ply", read));
    const Mesh femurs[] = {proximal_femur(),
                           kept_above({read.positions, read.triangles}, {0, 0, -1}, -50.0)};
    for (const Mesh& femur : femurs) {
        Surface surface;
        fill_surface(surface, femur);
        surface.name = "bone";
        analyse_surface_geometry(surface);
        FemurAnalyser analyser;
        testing::internal::CaptureStdout();
        analyser.analyse_proximal_femur(surface, surface.geometric_side);
        testing::internal::GetCapturedStdout();
        ASSERT_FALSE(analyser.boundary_failed);
        EXPECT_EQ(analyser.head_contradiction(), "");
        int refused = 0;
        for (const std::vector<Point3>& contour : analyser.contours) {
            if (same_points(contour, analyser.head_contour))
                continue;
            FemurAnalyser other = analyser;
            current_analyser = &other;
            other.head_neck_boundary = FemurAnalyser::fit_plane_ellipse(contour);
            other.head_fit_failed = false;
            other.fit_femoral_head(surface);
            if (other.head_fit_failed)
                continue;
            other.anatomy = femur_anatomy(surface, other.head_centre, other.head_radius, 1);
            EXPECT_NE(other.head_contradiction(), "") << contour.size() << " points";
            ++refused;
        }
        EXPECT_GE(refused, 1);
    }
}
