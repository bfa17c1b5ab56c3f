/*
 * Tests loading a pair of surfaces and the state set up around them. parse_surface_pair reads two
 * files into state.surfaces[0] and [1], reports progress and errors through the status channel,
 * and points lr_surface and hr_surface at the two records. Other tests cover the lattice spacing
 * and LAD radius fitted from the LR surface, the reset of per-vertex LR state, the view chosen for
 * a new pair or a batch review job, femur side messages, the search for a canonical partner file
 * that passes over the program's outputs, and the status texts shown after loading.
 */
#include "surface/load_surfaces.h"

#include "registration/registration_type.h"
#include "state/working_state.h"
#include "surface/output_surface_names.h"
#include "tests/fixtures/generated_surfaces.h"
#include "tests/fixtures/ply_files.h"
#include "tests/fixtures/status_capture.h"
#include "tests/fixtures/temp_files.h"
#include "utilities/batch_file.h"
#include "view/view_maths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// Compares all 16 matrix elements to within 1e-12 and names the element on failure.
void expect_equal(const Matrix4& actual, const Matrix4& expected)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-12) << "element " << i;
}

} // namespace

// Which file becomes LR: the fixed order of batch jobs, then a single "canonical" name, then
// the smaller vertex count, the first file on a tie.
TEST(LoadSurfaces, ChoosesLrAndHr)
{
    TempDirectory directory;
    // icosphere(0) has fewer vertices than icosphere(1), so small and large decide the count rule.
    const Mesh small = icosphere(0), large = icosphere(1);
    struct Case {
        const char* why;
        std::string name1;
        const Mesh* mesh1;
        std::string name2;
        const Mesh* mesh2;
        bool fixed_order;
        bool first_is_lr;
    };
    // In the first case, a.ply is large and b.ply is small, so b becomes LR and first_is_lr is
    // false. In the last case, the batch order keeps a.ply as LR even though b is both canonical
    // and smaller.
    const Case cases[] = {
        {"fewer vertices", "a.ply", &large, "b.ply", &small, false, false},
        {"a canonical name beats the count", "a.ply", &small, "b_canonical.ply", &large, false,
         false},
        {"two canonical names leave it to the count", "canonical1.ply", &large, "canonical2.ply",
         &small, false, false},
        {"equal counts keep the first", "a.ply", &small, "b.ply", &small, false, true},
        {"a batch job's order stands", "a.ply", &large, "b_canonical.ply", &small, true, true},
    };
    WorkingState state;
    StatusCapture status;
    for (const Case& c : cases) {
        // The same state is reused, so each case starts from cleared working data.
        state.clear_working_data();
        const std::string path1 = directory.file(c.name1), path2 = directory.file(c.name2);
        ASSERT_TRUE(write_ply_file(path1, *c.mesh1));
        ASSERT_TRUE(write_ply_file(path2, *c.mesh2));
        ASSERT_TRUE(parse_surface_pair(state, path1, path2, c.name1, c.name2, c.fixed_order))
            << c.why;
        // The files stay in their records; only the pointers say which is which.
        EXPECT_EQ(state.surfaces[0].vertex_count,
                  static_cast<std::int64_t>(c.mesh1->positions.size()))
            << c.why;
        // Pointers are compared, not contents: LR and HR must point into the surfaces array.
        EXPECT_EQ(state.lr_surface, &state.surfaces[c.first_is_lr ? 0 : 1]) << c.why;
        EXPECT_EQ(state.hr_surface, &state.surfaces[c.first_is_lr ? 1 : 0]) << c.why;
    }
}

TEST(LoadSurfaces, NamesAndReaders)
{
    TempDirectory directory;
    const Mesh mesh = tetrahedron();
    // An upper-case WRL ending is read by the PLY reader: the test is case-sensitive.
    ASSERT_TRUE(write_ply_file(directory.file("upper.WRL"), mesh));
    // Four points and four triangles, the same tetrahedron written in WRL text.
    const std::string wrl =
        directory.write("t\xC3\xAAte.wrl", "point [\n1 1 1\n1 -1 -1\n-1 1 -1\n-1 -1 1\n]\n"
                                           "coordIndex [\n0 1 2\n0 3 1\n0 2 3\n1 3 2\n]\n");
    WorkingState state;
    StatusCapture status;
    ASSERT_TRUE(parse_surface_pair(state, directory.file("upper.WRL"), wrl, "upper.WRL",
                                   "t\xC3\xAAte.wrl", false));
    // Each file announces itself, in order, before it is read.
    EXPECT_EQ(status.messages,
              (std::vector<std::string>{"Parsing first surface", "Parsing second surface"}));
    EXPECT_EQ(state.surfaces[0].file_type, ".ply");
    // The name drops the extension, while the stem keeps the directory.
    EXPECT_EQ(state.surfaces[0].name, "upper");
    EXPECT_EQ(state.surfaces[0].path_stem, directory.file("upper"));
    EXPECT_EQ(state.surfaces[1].file_type, ".wrl");
    EXPECT_EQ(state.surfaces[1].name, "t\xC3\xAAte"); // characters, not bytes, are dropped
    // A name shorter than an extension loses what it has, and the stem keeps its directory.
    ASSERT_TRUE(write_ply_file(directory.file("ab"), mesh));
    // Both files are "ab", which is shorter than a four-character extension. The fixed order makes
    // the first one LR.
    WorkingState short_names;
    ASSERT_TRUE(parse_surface_pair(short_names, directory.file("ab"), directory.file("ab"), "ab",
                                   "ab", true));
    EXPECT_EQ(short_names.lr_surface->name, "");
    EXPECT_EQ(short_names.lr_surface->path_stem, directory.file(""));
}

TEST(LoadSurfaces, AFailedFileStopsTheLoad)
{
    TempDirectory directory;
    ASSERT_TRUE(write_ply_file(directory.file("good.ply"), octahedron()));
    struct Case {
        const char* why;
        std::string name1;
        std::string name2;
        std::vector<std::string> messages;
    };
    // A failing file stops the load before anything after it is used. When both files fail, only
    // the first file's error reaches the status.
    const Case cases[] = {
        {"a first file that fails skips the second",
         "missing.ply",
         "good.ply",
         {"Parsing first surface",
          "Could not open ply file: missing.ply: No such file or directory"}},
        {"a second file that fails",
         "good.ply",
         "missing.wrl",
         {"Parsing first surface", "Parsing second surface",
          "Could not open wrl file: missing.wrl: No such file or directory"}},
        // The second file is read alongside the first: what it says waits for its turn.
        {"both failing: only the first says so",
         "missing.ply",
         "missing.wrl",
         {"Parsing first surface",
          "Could not open ply file: missing.ply: No such file or directory"}},
    };
    WorkingState state;
    for (const Case& c : cases) {
        state.clear_working_data();
        // A fresh capture per case, so each case compares only its own messages.
        StatusCapture status;
        EXPECT_FALSE(parse_surface_pair(state, directory.file(c.name1), directory.file(c.name2),
                                        c.name1, c.name2, false))
            << c.why;
        EXPECT_EQ(status.messages, c.messages) << c.why;
        // unread_surface_name holds the file that failed first: missing.ply whenever the first
        // file is missing, otherwise the second name.
        EXPECT_EQ(state.unread_surface_name, c.name1 == "missing.ply" ? c.name1 : c.name2) << c.why;
        // In no case does the second record end up holding vertices.
        EXPECT_EQ(state.surfaces[1].vertex_count, 0) << c.why;
    }
}

TEST(LoadSurfaces, LatticeLadRadiusAndLrState)
{
    WorkingState state;
    Surface& lr = *state.lr_surface;
    fill_surface(lr, flat_grid(10.0, 3));
    // The bounding box is set by hand to 10 by 4 by 0, and the spacings below follow from it.
    lr.bbox_min = {0, 0, 0};
    lr.bbox_max = {10, 4, 0};
    // A nonzero counter shows that the fit resets it.
    state.lad_refresh_counter = 7;
    fit_lattice_and_lad_radius(state);
    EXPECT_DOUBLE_EQ(state.lad_radius, 1.0);
    EXPECT_EQ(state.lad_refresh_counter, 0);
    // Each spacing is the box extent times 1.0001, so 10 gives 10.001 and 4 gives 4.0004. An axis
    // of zero extent gets 0.0001 instead of zero.
    EXPECT_DOUBLE_EQ(state.ffd_spacing[0], 10.001);
    EXPECT_DOUBLE_EQ(state.ffd_spacing[1], 4.0004);
    EXPECT_EQ(state.ffd_spacing[2], 0.0001); // a flat axis
    lr.lad_radius_hint = 2.5;
    fit_lattice_and_lad_radius(state);
    // A hint read from the LR surface's annotations replaces the fitted radius.
    EXPECT_EQ(state.lad_radius, 2.5);

    reset_lr_vertex_state(state);
    // The reset marks all nine grid vertices as selected, empties the LAD neighbours, and holds
    // one LAD parameter per vertex.
    EXPECT_EQ(lr.selected, std::vector<std::uint8_t>(9, 1));
    EXPECT_TRUE(state.lad_neighbours.is_empty());
    EXPECT_EQ(state.lad_parameters.size(), 9u);
}

// The view of a new pair, and the review preset of a batch review job that makes no
// iterations.
TEST(LoadSurfaces, LoadingView)
{
    WorkingState state;
    // The HR surface's natural axes come from a transform with 90 in one of its angle arguments,
    // so the two loading views differ.
    make_transform(state.hr_surface->natural_axes, 0, 0, 0, 90, 0, 0);
    const Matrix4& axes = state.hr_surface->natural_axes;
    const Matrix4 across = loading_view_rotation(axes, false);
    const Matrix4 up = loading_view_rotation(axes, true);
    expect_equal(loading_view(state), across);
    // LR rim vertices or a femur LR switch from the across view to the up view. Each is reset
    // afterwards, so the batch cases below start from the across view.
    state.lr_surface->rim_vertex_count = 12;
    expect_equal(loading_view(state), up);
    state.lr_surface->rim_vertex_count = 0;
    state.lr_surface->is_femur = true;
    expect_equal(loading_view(state), up);
    state.lr_surface->is_femur = false;

    // One stored job with review 3 and the given iteration count.
    state.batch_job_count = 1;
    state.batch_job_index = 0;
    state.batch_job_values.assign(batch_value_count, 0);
    state.batch_job_values[batch_review] = 3;
    // The expected view for a review job is the review preset for value 3 applied to the across
    // view.
    const Matrix4 reviewed = product(review_view_preset(3, false), across);
    struct Case {
        const char* why;
        bool batch_running;
        std::int32_t iterations;
        const Matrix4* expected;
    };
    // The preset is used only while a batch is running and the job makes no iterations.
    const Case cases[] = {
        {"a review job without iterations shows its preset", true, 0, &reviewed},
        {"a review job that iterates turns by itself", true, 5, &across},
        {"stored jobs without a running batch do nothing", false, 0, &across},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        state.batch_running = c.batch_running;
        state.batch_job_values[batch_iterations] = c.iterations;
        expect_equal(loading_view(state), *c.expected);
    }
}

TEST(LoadSurfaces, FemurMessagesNameEachSurfaceLrFirst)
{
    // A femur whose name says left while its shape (geometric side 1) is a right one.
    const auto femur = [](const char* name) {
        Surface surface;
        surface.name = name;
        surface.is_femur = true;
        surface.geometric_side = 1;
        // The two entries give the surface a rim for the side checks.
        surface.on_rim = {0, 1};
        return surface;
    };
    // agrees is named right, which matches geometric side 1, so it produces no message. A message
    // comes only from a name that disagrees with the shape.
    const Surface lr = femur("lr_left"), hr = femur("hr_left"), agrees = femur("hr_right");
    const std::string lr_text = "The name of lr_left says left but its shape is that of a right "
                                "femur; the side from the name is used";
    const std::string hr_text = "The name of hr_left says left but its shape is that of a right "
                                "femur; the side from the name is used";
    // The LR message comes first and the two are joined with "; ". With no disagreement the text
    // is empty.
    EXPECT_EQ(femur_messages(lr, hr), lr_text + "; " + hr_text);
    EXPECT_EQ(femur_messages(agrees, hr), hr_text);
    EXPECT_EQ(femur_messages(lr, agrees), lr_text);
    EXPECT_EQ(femur_messages(agrees, agrees), "");
}

TEST(LoadSurfaces, CanonicalPartner)
{
    TempDirectory directory;
    // An empty directory yields "".
    EXPECT_EQ(find_canonical_partner(directory.path()), "");
    directory.write("canonical.PLY", ""); // the extension is case-sensitive
    directory.write("knee_canonical.wrl", "");
    directory.write("other.ply", "");
    // Only knee_canonical.wrl qualifies: canonical.PLY has an upper-case extension, and other.ply
    // has no canonical name.
    EXPECT_EQ(find_canonical_partner(directory.path()), directory.file("knee_canonical.wrl"));
    directory.write("b_canonical.ply", "");
    directory.write("a_canonical.ply", "");
    // A PLY partner is taken over the WRL one, and among the PLY files the alphabetically first,
    // a_canonical.ply, is chosen.
    EXPECT_EQ(find_canonical_partner(directory.path()), directory.file("a_canonical.ply"));
    // A directory that does not exist yields "".
    EXPECT_EQ(find_canonical_partner(directory.file("missing")), "");
}

// The program's own outputs sort before the surface they came from ('-' before '.') and would
// be taken as its partner: annotation lines without a surface, or a moved copy.
TEST(LoadSurfaces, CanonicalPartnerPassesOverTheProgramsOutputs)
{
    const struct {
        const char* name;
        bool output;
    } names[] = {
        {"knee_canonical-resaved.ply", true},
        {"knee_canonical-mapped_landmarks.ply", true},
        {"knee_canonical-knee-sim.ply", true},
        {"knee_canonical-knee-aspect_lad.ply", true},
        {"knee_canonical-knee-sim_ssm.ply", true},
        {"knee_canonical-ssm_2_-1.ply", true},
        {"knee_canonical.ply", false},
        {"knee_canonical-sim.wrl", false},     // the program writes no WRL
        {"knee_canonical-simple.ply", false},  // a suffix must end the name
        {"knee_canonical-RIGID.ply", false},   // endings are case-sensitive
        {"knee_canonical-ssm_a_1.ply", false}, // not two integers
        {"knee_canonical-ssm_1.ply", false},
        {"resaved.ply", false},
    };
    // is_output_surface_name accepts only the listed program suffixes at the end of a PLY name,
    // with "-ssm_" followed by two integers.
    for (const auto& n : names)
        EXPECT_EQ(is_output_surface_name(n.name), n.output) << n.name;

    TempDirectory directory;
    directory.write("knee.ply", "");
    for (const char* output : {"b_canonical-resaved.ply", "a_canonical-mapped_landmarks.ply",
                               "a_canonical-knee-sim.ply"})
        directory.write(output, "");
    std::vector<std::string> passed_over;
    // With only outputs present there is no partner. The outputs that were passed over are
    // collected, in an order the test does not rely on, hence the sort.
    EXPECT_EQ(find_canonical_partner(directory.path(), &passed_over), "");
    std::sort(passed_over.begin(), passed_over.end());
    EXPECT_EQ(only_outputs_note(passed_over),
              "only the program's own outputs (a_canonical-knee-sim.ply, "
              "a_canonical-mapped_landmarks.ply, b_canonical-resaved.ply)");
    // More than three names show the first three, then "and N more": five names give "a, b, c and
    // 2 more".
    EXPECT_EQ(only_outputs_note({"a", "b", "c", "d", "e"}),
              "only the program's own outputs (a, b, c and 2 more)");

    // A WRL partner is better than an output, and a PLY one better still.
    directory.write("c_canonical.wrl", "");
    EXPECT_EQ(find_canonical_partner(directory.path()), directory.file("c_canonical.wrl"));
    directory.write("z_canonical.ply", "");
    // z_canonical.ply wins over c_canonical.wrl although it sorts later, because a PLY partner
    // ranks above a WRL one.
    EXPECT_EQ(find_canonical_partner(directory.path()), directory.file("z_canonical.ply"));
}

TEST(LoadSurfaces, TypesAndMessages)
{
    // Only the rigid, similarity, affine and aspect types show no deformed shape.
    for (int type = 0; type < registration_type_count; ++type)
        EXPECT_EQ(shows_deformed_shape(type),
                  type != rigid && type != similarity && type != affine && type != aspect)
            << type;
    // The message depends on the registration load result: 0 for surfaces only, 1 for surfaces
    // with a registration, and -1 for a registration file that failed to parse.
    EXPECT_STREQ(surfaces_loaded_message(0), "Surfaces loaded successfully");
    EXPECT_STREQ(surfaces_loaded_message(1), "Surfaces and registration loaded successfully");
    EXPECT_STREQ(surfaces_loaded_message(-1),
                 "Could not parse registration file, setting defaults");
}
