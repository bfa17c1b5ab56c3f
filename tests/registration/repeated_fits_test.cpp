// A fit of a linear type whose inputs are those of one of the last two fits takes that fit's
// pose: a run gives the very same poses and messages with the record as without it, and any
// input that differs, however little, makes a fit of its own.
#include "registration/repeated_fits.h"

#include "registration/registration_iteration.h"
#include "registration/registration_type.h"
#include "registration/registration_type_selection.h"
#include "state/working_state.h"
#include "tests/fixtures/status_capture.h"
#include "tests/registration/pair_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

LinearFitInputs some_inputs()
{
    LinearFitInputs inputs;
    inputs.surfaces_generation = 3;
    inputs.type = similarity;
    inputs.rim_mode = rims_yes;
    inputs.range2 = 9.0;
    set_identity(inputs.start);
    inputs.start[12] = 0.25;
    inputs.partners = {4, -1, 0, 2};
    return inputs;
}

Matrix4 pose_moved_by(double x)
{
    Matrix4 pose;
    set_identity(pose);
    pose[12] = x;
    return pose;
}

bool same_pose(const Matrix4& a, const Matrix4& b)
{
    return std::memcmp(a.m.data(), b.m.data(), sizeof a.m) == 0;
}

TEST(RepeatedFits, OnlyEqualInputsFindAFit)
{
    const Surface other;
    const std::vector<std::pair<std::string, std::function<void(LinearFitInputs&)>>> changes = {
        {"generation", [](LinearFitInputs& in) { ++in.surfaces_generation; }},
        {"LR surface", [&](LinearFitInputs& in) { in.lr = &other; }},
        {"HR surface", [&](LinearFitInputs& in) { in.hr = &other; }},
        {"type", [](LinearFitInputs& in) { in.type = affine; }},
        {"rim mode", [](LinearFitInputs& in) { in.rim_mode = rims_to_rims; }},
        {"range", [](LinearFitInputs& in) { in.range2 = std::nextafter(9.0, 10.0); }},
        {"reflection", [](LinearFitInputs& in) { in.reflected = true; }},
        {"last bit of the pose",
         [](LinearFitInputs& in) { in.start[5] = std::nextafter(in.start[5], 2.0); }},
        {"negative zero in the pose", [](LinearFitInputs& in) { in.start[13] = -0.0; }},
        {"a partner", [](LinearFitInputs& in) { in.partners[1] = 3; }},
        {"a vertex more", [](LinearFitInputs& in) { in.partners.push_back(-1); }},
    };
    for (const auto& [what, change] : changes) {
        RepeatedFits fits;
        fits.next_inputs() = some_inputs();
        EXPECT_EQ(fits.find_next(), nullptr) << what;
        fits.remember_next(pose_moved_by(1.0));
        fits.next_inputs() = some_inputs();
        ASSERT_NE(fits.find_next(), nullptr) << what;
        EXPECT_TRUE(same_pose(*fits.find_next(), pose_moved_by(1.0))) << what;
        change(fits.next_inputs());
        EXPECT_EQ(fits.find_next(), nullptr) << what;
    }
}

TEST(RepeatedFits, KeepsTheLastTwoFits)
{
    RepeatedFits fits;
    for (int k = 0; k < 3; ++k) {
        fits.next_inputs() = some_inputs();
        fits.next_inputs().partners[0] = k;
        fits.remember_next(pose_moved_by(k));
    }
    for (int k = 0; k < 3; ++k) {
        fits.next_inputs() = some_inputs();
        fits.next_inputs().partners[0] = k;
        const Matrix4* found = fits.find_next();
        if (k == 0) {
            EXPECT_EQ(found, nullptr);
        } else {
            ASSERT_NE(found, nullptr) << k;
            EXPECT_TRUE(same_pose(*found, pose_moved_by(k))) << k;
        }
    }
    EXPECT_EQ(fits.reused(), 2);
    fits.clear();
    EXPECT_EQ(fits.find_next(), nullptr);
    EXPECT_EQ(fits.reused(), 0);
}

struct RunTrace {
    std::vector<Matrix4> poses;
    std::vector<std::string> messages;
    std::int64_t reused = 0;
};

// iterations iterations of type from an LR turned and moved off the HR surface; with forget,
// the record of fits is cleared before each, so that every fit is solved. The HR surface is
// the LR's ellipsoid with a vertex half-way along every edge, on which rigid and similarity
// runs settle within 20 iterations.
RunTrace run(int type, int fussy_percent, int iterations, bool forget)
{
    auto state = std::make_unique<WorkingState>();
    const Mesh shape = ellipsoid(4, 30.0, 20.0, 12.0);
    Matrix4 offset;
    make_transform(offset, 0.6, -0.3, 0.4, 1.5, -1.0, 0.5);
    load_pair(*state, transformed_mesh(shape, offset), midpoint_subdivided(shape));
    select_registration_type(*state, type);
    state->iteration_counter = 0;
    const MatchControls controls{fussy_percent, rims_yes, 30};
    RunTrace trace;
    StatusCapture status;
    for (int k = 0; k < iterations; ++k) {
        if (forget)
            state->repeated_fits.clear();
        run_registration_iteration(*state, type, controls, iterations, 30, state->range_units);
        trace.poses.push_back(state->current_transform);
    }
    trace.messages = status.messages;
    trace.reused = state->repeated_fits.reused();
    return trace;
}

// Every pose and message of a run is what the solver gives when it solves every fit, whether
// the run settles (and the record answers fits) or not.
TEST(RepeatedFits, ARunGivesWhatSolvingEveryFitGives)
{
    for (const int type : {rigid, similarity, affine, aspect})
        for (const int fussy : {0, 10}) {
            const RunTrace remembered = run(type, fussy, 30, false);
            const RunTrace solved = run(type, fussy, 30, true);
            if (type == rigid || type == similarity) {
                EXPECT_GT(remembered.reused, 0) << type << " " << fussy;
            }
            EXPECT_EQ(remembered.messages, solved.messages) << type << " " << fussy;
            ASSERT_EQ(remembered.poses.size(), solved.poses.size());
            for (std::size_t k = 0; k < solved.poses.size(); ++k)
                EXPECT_TRUE(same_pose(remembered.poses[k], solved.poses[k]))
                    << type << " " << fussy << " iteration " << k;
        }
}

} // namespace
