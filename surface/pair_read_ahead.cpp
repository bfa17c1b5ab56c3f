#include "surface/pair_read_ahead.h"

#include "analysis/surface_geometry.h"
#include "base/file_refusal.h"
#include "base/status_log.h"
#include "base/thread_pool.h"
#include "state/working_state.h"
#include "surface/load_surfaces.h"
#include "utilities/batch_file.h"

#include <array>
#include <atomic>
#include <limits>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <malloc.h>
#include <sys/stat.h>

namespace {

// What a file's status says about its contents: the same file, unchanged, has the same.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::array<long long, 4> times{}; // modification and status change, seconds and nanoseconds

    bool operator==(const FileIdentity& other) const
    {
        return device == other.device && inode == other.inode && size == other.size &&
               times == other.times;
    }
};

bool identify(const std::string& path, FileIdentity& identity)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return false;
    identity = {status.st_dev,
                status.st_ino,
                status.st_size,
                {status.st_mtim.tv_sec, status.st_mtim.tv_nsec, status.st_ctim.tv_sec,
                 status.st_ctim.tv_nsec}};
    return true;
}

struct PairReadAhead {
    std::array<std::string, 2> paths;
    std::array<std::string, 2> names;
    std::array<FileIdentity, 2> identities;
    // What the reading said, to be told by the load that takes it, in the same order.
    std::vector<std::string> messages;
    // The pair as a load leaves it, in records of their own; none when it did not read whole.
    std::unique_ptr<WorkingState> read;
};

struct ReadAhead {
    ReadAhead() = default;
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;
    // The last resort of a way out that did not finish the reading: a thread still joinable
    // here would end the process.
    ~ReadAhead()
    {
        if (reader.joinable())
            reader.join();
    }

    // While set, the reader's loops stay on its thread, beside a job whose loops keep the
    // pool; cleared when the load (or the end) waits for the reader, which then has the pool.
    std::atomic<bool> alone{false};
    std::mutex mutex; // guards what follows
    std::thread reader;
    PairReadAhead pair;
};

ReadAhead& read_ahead()
{
    static ReadAhead ahead;
    return ahead;
}

// On the reader thread: the pair read and analysed as the load does it.
void read_pair(PairReadAhead& pair, const std::atomic<bool>* alone)
{
    std::vector<std::string> messages;
    const HeldStatus held(messages);
    const LoopsOnThisThread loops(alone);
    try {
        std::array<FileIdentity, 2> before;
        if (!identify(pair.paths[0], before[0]) || !identify(pair.paths[1], before[1]))
            return;
        auto state = std::make_unique<WorkingState>();
        if (!parse_surface_pair(*state, pair.paths[0], pair.paths[1], pair.names[0],
                                pair.names[1], true))
            return;
        analyse_surface_geometry(*state->lr_surface);
        analyse_surface_geometry(*state->hr_surface);
        pair.identities = before;
        pair.messages = std::move(messages);
        pair.read = std::move(state);
        // The working data of the reading and the analysis came from this thread's own heaps,
        // which the main thread's allocations do not reuse: what they freed goes back now.
        malloc_trim(0);
    } catch (...) {
        // Whatever went wrong here goes wrong again in the load, which reports it.
        pair.read.reset();
    }
}

void join_reader(ReadAhead& ahead)
{
    ahead.alone = false;
    if (ahead.reader.joinable())
        ahead.reader.join();
}

// Starts the reader on the pair of these two paths when their files hold from least_bytes to
// most_bytes together; a pair still held or being read is given up first. With ahead's mutex
// held.
void start_reader(ReadAhead& ahead, const std::array<std::string, 2>& paths, long long least_bytes,
                  long long most_bytes, bool beside_job)
{
    join_reader(ahead);
    PairReadAhead& pair = ahead.pair;
    pair = PairReadAhead{};
    long long bytes = 0;
    for (std::size_t i = 0; i < 2; ++i) {
        pair.paths[i] = paths[i];
        pair.names[i] = file_name_part(pair.paths[i]);
        FileIdentity identity;
        if (!identify(pair.paths[i], identity))
            return;
        bytes += static_cast<long long>(identity.size);
    }
    if (bytes < least_bytes || bytes > most_bytes)
        return;
    try {
        ahead.alone = beside_job;
        ahead.reader = std::thread(read_pair, std::ref(pair), &ahead.alone);
    } catch (const std::system_error&) {
        // No thread to be had: the load reads the pair itself.
    }
}

} // namespace

void start_reading_ahead(const std::string& batch_path, long long least_bytes)
{
    std::vector<std::string> lines;
    BatchFile batch;
    if (!read_text_lines(batch_path, lines) || !parse_batch_lines(lines, batch) ||
        batch.jobs.empty())
        return;
    ReadAhead& ahead = read_ahead();
    const std::lock_guard<std::mutex> lock(ahead.mutex);
    if (ahead.reader.joinable())
        return;
    const auto& names = batch.jobs.front().names;
    start_reader(ahead, {batch.prefix + names[0], batch.prefix + names[1]}, least_bytes,
                 std::numeric_limits<long long>::max(), false);
}

void start_reading_next_pair(const std::string& path1, const std::string& path2,
                             long long most_bytes)
{
    ReadAhead& ahead = read_ahead();
    const std::lock_guard<std::mutex> lock(ahead.mutex);
    start_reader(ahead, {path1, path2}, 0, most_bytes, true);
}

bool take_pair_read_ahead(WorkingState& state, const std::string& path1, const std::string& path2,
                          const std::string& name1, const std::string& name2)
{
    ReadAhead& ahead = read_ahead();
    const std::lock_guard<std::mutex> lock(ahead.mutex);
    join_reader(ahead);
    const std::unique_ptr<WorkingState> read = std::move(ahead.pair.read);
    if (!read || ahead.pair.paths != std::array<std::string, 2>{path1, path2} ||
        ahead.pair.names != std::array<std::string, 2>{name1, name2})
        return false;
    for (std::size_t i = 0; i < 2; ++i) {
        FileIdentity now;
        if (!identify(ahead.pair.paths[i], now) || !(now == ahead.pair.identities[i]))
            return false;
    }
    state.unread_surface_name.clear();
    tell_status(ahead.pair.messages);
    state.surfaces[0] = std::move(read->surfaces[0]);
    state.surfaces[1] = std::move(read->surfaces[1]);
    state.lr_surface = &state.surfaces[0];
    state.hr_surface = &state.surfaces[1];
    return true;
}

void finish_reading_ahead()
{
    ReadAhead& ahead = read_ahead();
    const std::lock_guard<std::mutex> lock(ahead.mutex);
    join_reader(ahead);
    ahead.pair.read.reset();
}
