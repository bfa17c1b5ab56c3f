// What a save killed midway leaves beside its target, and which leftovers a later save removes;
// a log opened for appending, which must be a regular file.
#include "base/whole_file.h"

#include "tests/fixtures/temp_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::vector<std::string> names_in(const std::string& directory)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Runs saves of bytes to target in a child process until a temporary of it is seen, then kills
// the child; returns the child's id and leaves what it left. A kill may fall between two saves,
// leaving nothing: then it is tried again.
pid_t kill_a_save(const std::string& directory, const std::string& target, const std::string& bytes)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const pid_t child = ::fork();
        if (child == 0) {
            for (;;)
                write_whole_file(target, bytes);
        }
        if (child < 0)
            return -1;
        while (names_in(directory).size() < 2) {
            int status = 0;
            if (::waitpid(child, &status, WNOHANG) == child)
                return -1; // the child should save for ever
            ::usleep(100);
        }
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        if (names_in(directory).size() == 2)
            return child;
    }
    return -1;
}

TEST(WholeFile, LeftoversNoProcessHoldsAreRemovedByAProcesssFirstSaveIntoTheirFolder)
{
    TempDirectory directory;
    const std::string old = "the surface before the save\n";
    const std::string target = directory.write("surface.ply", old);
    const std::string bytes(8 << 20, 'x');
    const pid_t killed = kill_a_save(directory.path(), target, bytes);
    ASSERT_GT(killed, 0);

    // The leftover says whose it is; the target is one whole version.
    const std::vector<std::string> left = names_in(directory.path());
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0], "surface.ply");
    EXPECT_TRUE(std::regex_match(
        left[1],
        std::regex("surface\\.ply\\.kelvorand-" + std::to_string(killed) + "-[a-z0-9]{6}\\.tmp")))
        << left[1];
    const std::string before = read_file(target);
    EXPECT_TRUE(before == old || before == bytes);

    // Whoever the name says wrote a temporary, it goes when no process holds it: the process
    // id in a name means nothing in another pid namespace.
    const std::string gone = std::to_string(killed);
    const std::string own = std::to_string(::getpid());
    for (const std::string& name : std::vector<std::string>{
             "surface.ply.kelvorand-" + own + "-abcdef.tmp",
             "surface.ply.kelvorand-1-abcdef.tmp",
             "other.ply.kelvorand-" + gone + "-abcdef.tmp", // another target's
             ".kelvorand.kelvorand-" + gone + "-abcdef.tmp", // a name near the length limit's
         })
        directory.write(name, "someone's\n");
    const std::vector<std::string> kept = {
        "surface.ply.kelvorand-" + own + "-held00.tmp", // held, written below
        "surface.ply.abcdef.tmp",                       // no writer named
        "surface.ply.kelvorand-" + gone + "-abc.tmp",   // no tag of the program's
        "surface.ply.kelvorand-0" + gone + "-abcdef.tmp",
        "surface.ply.kelvorand-" + gone + "-abcdef.tmp.bak",
        "surface.ply.kelvorand-" + gone + "-dirdir.tmp", // a directory
        "surface.ply.kelvorand-" + gone + "-link00.tmp", // a symbolic link to the target
    };
    for (std::size_t i = 0; i + 2 < kept.size(); ++i)
        directory.write(kept[i], "someone's\n");
    ASSERT_EQ(::mkdir(directory.file(kept[kept.size() - 2]).c_str(), 0755), 0);
    ASSERT_EQ(::symlink(target.c_str(), directory.file(kept.back()).c_str()), 0);
    const int held = ::open(directory.file(kept[0]).c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);

    ASSERT_TRUE(write_whole_file(target, "the surface after\n"));
    ::close(held);
    EXPECT_EQ(read_file(target), "the surface after\n");
    std::vector<std::string> expected = kept;
    expected.push_back("surface.ply");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names_in(directory.path()), expected);

    // The folder is read once a process: a leftover made since stays through this process's
    // next save there, and goes with the first save of the next process.
    const std::string later = "surface.ply.kelvorand-" + gone + "-later0.tmp";
    directory.write(later, "someone's\n");
    ASSERT_TRUE(write_whole_file(directory.file("other.ply"), "other\n"));
    EXPECT_TRUE(std::filesystem::exists(directory.file(later)));
    const pid_t next = ::fork();
    if (next == 0)
        ::_exit(write_whole_file(directory.file("other.ply"), "next\n") ? 0 : 1);
    ASSERT_GT(next, 0);
    int status = -1;
    ASSERT_EQ(::waitpid(next, &status, 0), next);
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(std::filesystem::exists(directory.file(later)));
    EXPECT_EQ(read_file(directory.file("other.ply")), "next\n");
}

// A writer started with its arguments, its standard output read through a pipe; killed when
// this ends.
class Writer {
public:
    explicit Writer(const std::vector<std::string>& arguments)
    {
        int ends[2];
        if (::pipe(ends) != 0)
            return;
        process_ = ::fork();
        if (process_ == 0) {
            ::dup2(ends[1], STDOUT_FILENO);
            ::close(ends[0]);
            std::vector<char*> argv;
            for (const std::string& argument : arguments)
                argv.push_back(const_cast<char*>(argument.c_str()));
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(ends[1]);
        output_ = ::fdopen(ends[0], "r");
    }
    ~Writer()
    {
        if (process_ > 0) {
            ::kill(process_, SIGKILL);
            ::waitpid(process_, nullptr, 0);
        }
        if (output_ != nullptr)
            std::fclose(output_);
    }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // The first line the writer printed: the process id of the saving process on this
    // machine's /proc; 0 when it printed none (it could not start).
    pid_t saver()
    {
        long id = 0;
        return output_ != nullptr && std::fscanf(output_, "%ld", &id) == 1 ? static_cast<pid_t>(id)
                                                                            : 0;
    }
    // Whether the writer still runs: it ends at its first failed save.
    bool running() { return process_ > 0 && ::waitpid(process_, nullptr, WNOHANG) == 0; }

private:
    pid_t process_ = -1;
    std::FILE* output_ = nullptr;
};

// A process id that no process has: counted down from the largest the system gives.
pid_t unused_process_id()
{
    long largest = 0;
    std::istringstream(read_file("/proc/sys/kernel/pid_max")) >> largest;
    for (long id = largest - 1; id > largest / 2; --id)
        if (::kill(static_cast<pid_t>(id), 0) != 0 && errno == ESRCH)
            return static_cast<pid_t>(id);
    return 0;
}

// Whether the process has stopped (state T in /proc); one that ended counts as stopped.
bool is_stopped(pid_t process)
{
    const std::string stat = read_file("/proc/" + std::to_string(process) + "/stat");
    const std::size_t state = stat.rfind(") ");
    return state == std::string::npos || stat[state + 2] == 'T' || stat[state + 2] == 't';
}

// Whether a process holds the lock on path that a writer keeps on its temporary.
bool is_held(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held;
}

// A save of target by a process of its own, which sweeps the folder as its first save there.
bool save_in_another_process(const std::string& target)
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(write_whole_file(target, "another process's\n") ? 0 : 1);
    int status = -1;
    return child > 0 && ::waitpid(child, &status, 0) == child && status == 0;
}

// A writer of another pid namespace, where the process id in its temporary's name means nothing
// here, saves a file for ever; stopped while it holds a temporary, that temporary must survive
// the sweep of a save by another process, and the writer's save then succeed. The same with the
// writer in this namespace.
TEST(WholeFile, ATemporaryAWriterHoldsIsKeptWhateverPidNamespaceTheWriterRunsIn)
{
    // In its namespace the writer gets an id that no process has here, as a container's
    // writers mostly do: the shell that starts it asks its namespace for that id next.
    const pid_t free_here = unused_process_id();
    ASSERT_GT(free_here, 1);
    const std::string unshare = "/usr/bin/unshare";
    const struct {
        const char* why;
        std::vector<std::string> launch; // put before the writer and its target
    } cases[] = {
        {"in this pid namespace", {}},
        {"in a pid namespace of its own",
         {unshare, "--pid", "--fork", "--kill-child", "/bin/sh", "-c",
          "echo " + std::to_string(free_here - 1) +
              " > /proc/sys/kernel/ns_last_pid; \"$0\" \"$1\" & wait"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        if (!c.launch.empty() && (::geteuid() != 0 || ::access(unshare.c_str(), X_OK) != 0)) {
            std::printf("Skipped %s: a new pid namespace needs root and util-linux unshare\n",
                        c.why);
            continue;
        }
        TempDirectory directory;
        const std::string target = directory.write("surface.ply", "before\n");
        std::vector<std::string> arguments = c.launch;
        arguments.push_back(KELVORAND_SAVE_LOOP_TOOL);
        arguments.push_back(target);
        Writer writer(arguments);
        const pid_t saver = writer.saver();
        if (saver <= 0 && !c.launch.empty()) {
            std::printf("Skipped %s: unshare --pid --fork did not start the writer here\n",
                        c.why);
            continue;
        }
        ASSERT_GT(saver, 0);

        // Stopped while its temporary is there (a stop just after a rename is tried again).
        std::string temporary;
        for (int attempt = 0; attempt < 1000 && temporary.empty(); ++attempt) {
            while (names_in(directory.path()).size() < 2 && writer.running())
                ::usleep(100);
            ASSERT_TRUE(writer.running());
            ASSERT_EQ(::kill(saver, SIGSTOP), 0);
            while (!is_stopped(saver))
                ::usleep(100);
            // Stopped with its temporary and its lock (not in the instant between the two).
            const std::vector<std::string> names = names_in(directory.path());
            if (names.size() == 2 && is_held(directory.file(names[1])))
                temporary = names[1];
            else
                ::kill(saver, SIGCONT);
        }
        ASSERT_FALSE(temporary.empty());

        EXPECT_TRUE(save_in_another_process(target));
        EXPECT_TRUE(std::filesystem::exists(directory.file(temporary))) << temporary;

        // Going on, the writer renames its temporary over the target and saves again.
        ::kill(saver, SIGCONT);
        while (std::filesystem::exists(directory.file(temporary)) && writer.running())
            ::usleep(100);
        EXPECT_TRUE(writer.running()) << "the writer's save failed";
    }
}

TEST(WholeFile, ALogForAppendingIsARegularFileCreatedOrAppendedTo)
{
    TempDirectory directory;
    const std::string path = directory.file("jobs_log.txt");
    for (const char* line : {"first\n", "second\n"}) {
        FilePointer log = open_regular_file_for_appending(path);
        ASSERT_TRUE(log) << line;
        EXPECT_GE(std::fputs(line, log.get()), 0);
        EXPECT_EQ(std::fclose(log.release()), 0);
    }
    EXPECT_EQ(read_file(path), "first\nsecond\n");
    // Through a symbolic link the file it names is the log.
    ASSERT_EQ(::symlink(path.c_str(), directory.file("link_log.txt").c_str()), 0);
    EXPECT_TRUE(open_regular_file_for_appending(directory.file("link_log.txt")));
}

TEST(WholeFile, ALogForAppendingRefusesAnythingElseWithoutWaiting)
{
    TempDirectory directory;
    const std::string fifo = directory.file("fifo_log.txt");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Without a reader a blocking open would wait for one for ever.
    errno = 0;
    EXPECT_FALSE(open_regular_file_for_appending(fifo));
    EXPECT_NE(errno, 0);
    {
        // With a reader the open would succeed, and the lines would go to whoever reads.
        const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader, 0);
        EXPECT_FALSE(open_regular_file_for_appending(fifo));
        ::close(reader);
    }
    for (const std::string& path : {std::string("/dev/null"), directory.path()}) {
        errno = 0;
        EXPECT_FALSE(open_regular_file_for_appending(path)) << path;
        EXPECT_NE(errno, 0) << path;
    }
    struct stat info {};
    ASSERT_EQ(::stat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

} // namespace
