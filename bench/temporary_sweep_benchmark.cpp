// What the sweep for leftover temporaries costs a save in a large folder: SAVES saves of small
// files, each of its own name as the jobs of a batch save theirs, into a folder that holds FILES
// other files, timed in processor time (user and system) and in wall time. Compare with FILES 0.
//
//   kelvorand_temporary_sweep_benchmark DIRECTORY FILES SAVES
//       DIRECTORY is made and left with the files for a second run; its files are reused.
#include "base/whole_file.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <sys/resource.h>

namespace {

double processor_seconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s DIRECTORY FILES SAVES\n", argv[0]);
        return 2;
    }
    const std::string directory = argv[1];
    const long files = std::atol(argv[2]);
    const long saves = std::atol(argv[3]);
    std::filesystem::create_directories(directory);
    for (long i = 0; i < files; ++i) {
        const std::string name = directory + "/other" + std::to_string(i) + ".ply";
        if (std::filesystem::exists(name))
            continue;
        if (std::FILE* const file = std::fopen(name.c_str(), "w"))
            std::fclose(file);
    }
    const std::string bytes(4096, 'x');
    const double cpu_start = processor_seconds();
    const auto wall_start = std::chrono::steady_clock::now();
    for (long i = 0; i < saves; ++i)
        if (!write_whole_file(directory + "/job" + std::to_string(i) + "-target.reg", bytes)) {
            std::fprintf(stderr, "save %ld failed\n", i);
            return 1;
        }
    const double cpu = processor_seconds() - cpu_start;
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
    std::printf("%ld saves beside %ld files: %.4f s processor, %.4f s wall, %.3f ms processor "
                "a save\n",
                saves, files, cpu, wall, 1e3 * cpu / static_cast<double>(saves));
    return 0;
}
