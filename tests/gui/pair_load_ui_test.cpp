// The window's load, a batch job's load and a load without a window are one load: on a pair
// with landmarks, a registration file and a shape model they give the same record and leave the
// same working state.
#include "app/frame.h"
#include "registration/registration_file.h"
#include "registration/registration_type.h"
#include "state/working_state.h"
#include "base/c_locale.h"
#include "surface/pair_load.h"
#include "tests/fixtures/generated_surfaces.h"
#include "tests/fixtures/ply_files.h"
#include "tests/fixtures/temp_files.h"
#include "tests/gui/gui_test_support.h"
#include "utilities/batch_file.h"
#include "utilities/shape_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using gui_test::frame;

namespace {

std::vector<std::string> landmarks(const Mesh& mesh)
{
    std::vector<std::string> comments;
    for (const char* name : {"tip", "side", "base"}) {
        const Point3& p = mesh.positions[comments.size() * 7 + 3];
        comments.push_back(std::string("LANDMARK \"") + name + "\" " +
                           c_format("%f %f %f 0 0 1", p.x, p.y, p.z));
    }
    return comments;
}

// What a load leaves in the working state beyond the record, as text to compare.
std::string loaded_state(const WorkingState& state)
{
    std::string text;
    for (const Surface* surface : {state.lr_surface, state.hr_surface}) {
        text += surface->name + " " + surface->path_stem + " " +
                std::to_string(surface->vertex_count) + " " +
                std::to_string(surface->shown == ShownShape::deformed) + "\n";
        for (const Landmark& landmark : surface->landmarks)
            text += landmark.name + c_format(" %d %.9g %.9g %.9g\n", landmark.partner,
                                             landmark.position.x, landmark.position.y,
                                             landmark.position.z);
    }
    for (const double value : state.current_transform.m)
        text += c_format("%.17g ", value);
    text += c_format("\n%.17g %.17g %.17g %.17g %.17g %lld %lld\n", state.lad_radius,
                     state.ffd_spacing[0], state.ffd_spacing[1], state.ffd_spacing[2],
                     state.range_units, static_cast<long long>(state.ssm_mode_count),
                     static_cast<long long>(state.lad_parameters.size()));
    return text;
}

class PairLoadWindow : public gui_test::FrameTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(gui_test::wait_for_gl_ready());
        gui_test::FrameTest::SetUp();
        ASSERT_TRUE(write_ply_file(dir.file("lr.ply"), lr_mesh, landmarks(lr_mesh)));
        ASSERT_TRUE(write_ply_file(dir.file("hr.ply"), hr_mesh, landmarks(hr_mesh)));
        // A registration file that moves the similarity pose, and a two-mode shape model.
        WorkingState setup;
        ASSERT_TRUE(load_surface_pair(setup, files, batch_settings()).surfaces_read);
        make_transform(setup.similarity_transform, 1.5, -0.5, 0.25, 4.0, -2.0, 3.0);
        ASSERT_TRUE(save_registration(setup));
        ShapeModel model;
        for (const Point3& p : lr_mesh.positions)
            model.mean.insert(model.mean.end(), {static_cast<float>(p.x), static_cast<float>(p.y),
                                                 static_cast<float>(p.z)});
        model.variances = {2.0f, 1.0f};
        model.modes.assign(model.mean.size(), {0.5f, 0.25f});
        ASSERT_TRUE(write_ssm_file(ssm_file_path(*setup.lr_surface), model));
    }

    static PairLoadSettings batch_settings()
    {
        PairLoadSettings settings;
        settings.fixed_order = true;
        return settings;
    }

    const Mesh lr_mesh = icosphere(1, 10.0);
    const Mesh hr_mesh = icosphere(2, 12.0);
    TempDirectory dir;
    const PairFiles files{dir.file("lr.ply"), dir.file("hr.ply"), "lr.ply", "hr.ply"};
};

} // namespace

TEST_F(PairLoadWindow, WindowBatchJobAndCoreGiveTheSameRecordAndState)
{
    MyFrame& f = frame();
    WorkingState by_hand_core;
    const PairLoadRecord by_hand = load_surface_pair(by_hand_core, files, PairLoadSettings{});
    WorkingState job_core;
    const PairLoadRecord job = load_surface_pair(job_core, files, batch_settings());
    // The pair holds what the record is to show: a registration read whole, a model, paired
    // landmarks; a load by hand shows the saved result at once, a batch job's column chooses.
    ASSERT_TRUE(by_hand.surfaces_read && job.surfaces_read);
    EXPECT_EQ(job.registration, 1);
    EXPECT_TRUE(job.shape_model);
    EXPECT_EQ(job.shown_type, -1);
    EXPECT_EQ(by_hand.shown_type, similarity);
    EXPECT_EQ(job_core.lr_surface->landmarks.at(0).partner, 0);

    ASSERT_TRUE(f.load_surface_files(files.path1, files.path2, files.name1, files.name2, false));
    EXPECT_TRUE(f.last_pair_load == by_hand);
    EXPECT_EQ(loaded_state(f), loaded_state(by_hand_core));
    EXPECT_EQ(gui_test::status_text().utf8_string(), by_hand.closing);

    gui_test::reset_frame();
    BatchFile batch;
    ASSERT_TRUE(parse_batch_lines(
        {dir.path() + "/", "lr.ply hr.ply n/a n/a 0 0 0 999 0 0 0 0 -1 0 0 0 0"}, batch));
    store_batch_jobs(batch, f);
    f.batch_running = true;
    f.batch_job_index = 0;
    f.start_next_batch_job(); // "Rigid", as the load left it: the job's type keeps its pose
    f.batch_running = false;
    EXPECT_TRUE(f.last_pair_load == job);
    EXPECT_EQ(loaded_state(f), loaded_state(job_core));
}
