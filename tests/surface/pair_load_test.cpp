// The load of a pair without a window: its stages in their order, what it says, and what a file
// that cannot be read leaves in the record.
#include "state/working_state.h"
#include "surface/pair_load.h"
#include "tests/fixtures/generated_surfaces.h"
#include "tests/fixtures/ply_files.h"
#include "tests/fixtures/status_capture.h"
#include "tests/fixtures/temp_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct StageList : PairLoadWatcher {
    std::vector<PairLoadStage> stages;
    void reached(PairLoadStage stage, const PairLoadRecord&) override { stages.push_back(stage); }
};

} // namespace

TEST(PairLoad, StagesAndStatusInTheirOrder)
{
    TempDirectory directory;
    ASSERT_TRUE(write_ply_file(directory.file("lr.ply"), icosphere(1, 10.0)));
    ASSERT_TRUE(write_ply_file(directory.file("hr.ply"), icosphere(2, 11.0)));
    const std::vector<PairLoadStage> all = {
        PairLoadStage::surfaces_read,      PairLoadStage::surfaces_analysed,
        PairLoadStage::pair_fitted,        PairLoadStage::registration_read,
        PairLoadStage::annotations_paired, PairLoadStage::shape_model_read};
    const std::vector<std::string> read = {"Parsing first surface", "Parsing second surface",
                                           "Analyzing first surface's geometry",
                                           "Analyzing second surface's geometry"};
    struct Case {
        const char* why;
        std::string lr;
        bool error_shading;
        std::vector<PairLoadStage> stages;
        std::string last_message;
    };
    const Case cases[] = {
        {"a whole load closes with its outcome", "lr.ply", false, all,
         "Surfaces loaded successfully: no registration file lr-hr.reg"},
        {"with error shading the error line is the last word", "lr.ply", true, all,
         "Registration error is"},
        {"a file that cannot be read ends the load before any stage",
         "missing.ply",
         false,
         {},
         "Could not open ply file: missing.ply"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        WorkingState state;
        PairLoadSettings settings;
        settings.fixed_order = true;
        settings.error_shading = c.error_shading;
        StageList watcher;
        StatusCapture status;
        const PairLoadRecord record = load_surface_pair(
            state, {directory.file(c.lr), directory.file("hr.ply"), c.lr, "hr.ply"}, settings,
            &watcher);
        EXPECT_EQ(watcher.stages, c.stages);
        EXPECT_EQ(record.surfaces_read, !c.stages.empty());
        EXPECT_EQ(record.unread_surface, c.stages.empty() ? c.lr : "");
        EXPECT_EQ(status.last().rfind(c.last_message, 0), 0u) << status.last();
        if (!c.stages.empty()) {
            EXPECT_EQ(
                std::vector<std::string>(status.messages.begin(), status.messages.begin() + 4),
                read);
            EXPECT_EQ(record.closing,
                      "Surfaces loaded successfully: no registration file lr-hr.reg");
        }
    }
}
