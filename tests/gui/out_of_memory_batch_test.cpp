// A command-line batch whose job cannot get the memory it needs: the program runs under a limit
// on its data memory, the job fails as a job and says so, saves nothing, and the next job runs.
#include "tests/fixtures/generated_surfaces.h"
#include "tests/fixtures/landmarked_pair.h"
#include "tests/fixtures/ply_files.h"
#include "tests/fixtures/temp_files.h"
#include "tests/gui/program_runs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// The limit on the program's data memory (its heap, thread stacks and private mappings), in
// kilobytes: well above what the program takes with the big surface loaded (a few hundred
// megabytes), well below what an FFD fit of it asks for at once (its Jacobian alone is
// 3 x 655,362 x 193 doubles, 3 GB).
constexpr long data_limit_kb = 1536L * 1024L;

} // namespace

TEST(BatchCommandLine, AJobThatCannotGetMemoryFailsAloneAndTheNextJobRuns)
{
#ifdef KELVORAND_SANITIZED
    // The address sanitizer's shadow memory is itself private memory beyond any such limit.
    GTEST_SKIP() << "a sanitized program cannot start under a memory limit";
#endif
    TempDirectory directory;
    ASSERT_TRUE(write_ply_file(directory.file("big.ply"), icosphere(8, 20.0)));
    ASSERT_TRUE(write_ply_file(directory.file("sphere.ply"), icosphere(3, 20.0)));
    ASSERT_TRUE(write_landmarked_pair(directory.path(), false));
    // Job 1: one "Similarity + FFD" iteration of the big sphere onto a small one; job 2: two
    // "Similarity" iterations of a small pair, the registration saved by both.
    const std::string batch = directory.write(
        "memory.run", directory.path() + "/\n"
                                         "big.ply sphere.ply n/a n/a 0 0 0 50 0 1 2 1 -1 0 0\n"
                                         "lr.ply hr.ply n/a n/a 0 0 0 50 0 2 1 1 -1 0 0\n");
    const std::string limited =
        "ulimit -d " + std::to_string(data_limit_kb) + " && exec \"$0\" \"$1\"";
    const std::string errors = directory.file("stderr.txt");
    EXPECT_EQ(run_program({"/bin/sh", "-c", limited, KELVORAND_PROGRAM, batch},
                          {"KELVORAND_THREADS=2"}, errors),
              2);

    const std::string log = read_file(directory.file("memory_log.txt"));
    EXPECT_EQ(occurrences(log, "Out of memory while registering\n"), 1u) << log;
    EXPECT_EQ(occurrences(log, "Job 1 of 2 failed: big.ply (LR) and sphere.ply (HR): out of "
                               "memory while registering\n"),
              1u)
        << log;
    EXPECT_EQ(occurrences(log, "Job 2 of 2 failed"), 0u) << log;
    EXPECT_EQ(occurrences(log, "Registration file saved\n"), 1u) << log;
    EXPECT_FALSE(std::filesystem::exists(directory.file("big-sphere.reg")));
    EXPECT_TRUE(std::filesystem::exists(directory.file("lr-hr.reg")));
    EXPECT_EQ(read_file(errors), "Cannot malloc doublereal work array for lmdif routine.\n"
                                 "1 of 2 jobs failed; see " +
                                     directory.file("memory_log.txt") + "\n");
}
