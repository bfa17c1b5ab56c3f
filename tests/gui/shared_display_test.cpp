// Batch processes that share one display, as users run a study split over several processes:
// without a window manager each new window opens under the pointer, over the others. No batch
// window comes to the front by itself, every process ends by itself, and the files the jobs
// write are those of one process running them all.
#include "surface/matrix4.h"
#include "tests/fixtures/ply_files.h"
#include "tests/fixtures/proximal_femur.h"
#include "tests/fixtures/temp_files.h"
#include "tests/gui/program_runs.h"
#include "tests/gui/window_raises.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int process_count = 8;
constexpr int jobs_per_process = 2;
// Far above the few seconds the processes take together: only a process that never ends
// reaches it.
constexpr std::chrono::minutes hang_limit(4 * KELVORAND_TEST_TIME_FACTOR);

// A similarity registration of 20 iterations within the search range's maximum, saved.
std::string job_line(int job)
{
    return "lr" + std::to_string(job) + ".ply hr.ply n/a n/a 0 0 0 999 0 20 1 1 -1 0 0 1 0\n";
}

// The pair of every job, each LR femur placed a little differently, into directory.
bool write_surfaces(const std::string& directory)
{
    ProximalFemurShape shape;
    shape.spacing = 1.5;
    const Mesh femur = proximal_femur(shape);
    bool ok = write_ply_file(directory + "/hr.ply", femur);
    for (int job = 0; job < process_count * jobs_per_process; ++job) {
        Matrix4 pose;
        make_transform(pose, 0.2 * job, -1.0, 1.5, 2.0 + 0.1 * job, -1.0, 1.0);
        ok = ok && write_ply_file(directory + "/lr" + std::to_string(job) + ".ply",
                                  transformed_mesh(femur, pose));
    }
    return ok;
}

// Writes a batch file of the given jobs into directory; returns its path.
std::string write_batch(const std::string& directory, const std::string& name, int first_job,
                        int job_count)
{
    const std::string path = directory + "/" + name;
    std::ofstream batch(path);
    batch << "\"" << directory << "/\"\n";
    for (int job = first_job; job < first_job + job_count; ++job)
        batch << job_line(job);
    return path;
}

// The files the jobs wrote, by name: everything beside the surfaces, batch files and logs.
std::map<std::string, std::string> results_in(const std::string& directory)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        const std::string name = entry.path().filename().string();
        const std::string extension = entry.path().extension().string();
        if (extension == ".ply" || extension == ".run" ||
            name.find("_log.txt") != std::string::npos)
            continue;
        files[name] = read_file(entry.path().string());
    }
    return files;
}

TEST(SharedDisplay, BatchProcessesOnOneDisplayAllEndWithTheFilesOfOneProcess)
{
    TempDirectory one, many;
    ASSERT_TRUE(write_surfaces(one.path()));
    ASSERT_TRUE(write_surfaces(many.path()));
    const std::vector<std::string> one_thread = {"KELVORAND_THREADS=1"};

    ASSERT_EQ(run_program({KELVORAND_PROGRAM,
                           write_batch(one.path(), "all.run", 0, process_count * jobs_per_process)},
                          one_thread),
              0);
    const std::map<std::string, std::string> expected = results_in(one.path());
    ASSERT_EQ(expected.size(), static_cast<std::size_t>(process_count * jobs_per_process));

    ASSERT_TRUE(park_pointer_in_the_middle());
    WindowRaises raises;
    ASSERT_TRUE(raises.watching());
    std::vector<std::unique_ptr<ProgramRun>> runs;
    for (int process = 0; process < process_count; ++process)
        runs.push_back(std::make_unique<ProgramRun>(
            std::vector<std::string>{KELVORAND_PROGRAM,
                                     write_batch(many.path(),
                                                 "part" + std::to_string(process) + ".run",
                                                 process * jobs_per_process, jobs_per_process)},
            one_thread));
    const auto deadline = std::chrono::steady_clock::now() + hang_limit;
    int still_running = 0;
    for (auto& run : runs)
        if (run->wait_until([&] {
                raises.count();
                return std::chrono::steady_clock::now() > deadline;
            }))
            ++still_running;
    ASSERT_EQ(still_running, 0) << "of " << process_count << " processes never ended";
    for (auto& run : runs)
        EXPECT_EQ(run->exit_status(), 0);
    // A window that comes forward by itself is what starts the windows raising one another.
    EXPECT_EQ(raises.count(), 0) << "times a batch window came to the front by itself";

    const std::map<std::string, std::string> found = results_in(many.path());
    ASSERT_EQ(found.size(), expected.size());
    for (const auto& [name, bytes] : expected) {
        const auto other = found.find(name);
        ASSERT_NE(other, found.end()) << name << " is missing";
        EXPECT_TRUE(other->second == bytes) << name << " differs";
    }
}

} // namespace
