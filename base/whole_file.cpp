#include "base/whole_file.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <tuple>
#include <utility>

namespace {

// Closes a descriptor on every path out of a scope.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd_; }
    // Closes now; false when the close reports an error (a delayed write failure among them).
    bool close()
    {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }
    int release()
    {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

bool write_all(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// Copies everything fd can still give into out; false on a read or write error.
bool copy_all(int fd, int out)
{
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        if (!write_all(out, buffer, static_cast<std::size_t>(got)))
            return false;
    }
}

// The file that the bytes for path really replace: a symbolic link is followed, so that the
// link itself stays. A path that does not exist yet stays as it is.
std::string resolved_target(const std::string& path)
{
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr)
        return path;
    std::string target(real);
    std::free(real);
    return target;
}

// What a temporary's name holds after the target's name: the program, the process that writes
// it (for whoever finds a leftover) and a random tag (so that two writers never meet). Whether a
// save is still going on is told by the writer's lock, not by the name.
const char temporary_marker[] = ".kelvorand-";
const char temporary_ending[] = ".tmp";
constexpr std::size_t tag_length = 6;
// The marker, at most 10 digits of a process id, "-", the tag and the ending.
constexpr std::size_t temporary_extra =
    sizeof temporary_marker - 1 + 10 + 1 + tag_length + sizeof temporary_ending - 1;

std::string random_tag()
{
    thread_local std::mt19937_64 generator(std::random_device{}() ^
                                           static_cast<std::uint64_t>(::getpid()));
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string tag(tag_length, 'a');
    for (char& c : tag)
        c = letters[generator() % (sizeof letters - 1)];
    return tag;
}

// The directory part of target (with its slash, "" for none) and the name the temporaries of
// target start with: its file name, or a short one of their own for a name near the file
// system's limit.
void temporary_base(const std::string& target, std::string& directory, std::string& base)
{
    const std::size_t slash = target.rfind('/');
    directory = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    base = name.size() + temporary_extra <= NAME_MAX ? name : ".kelvorand";
}

// Whether name is a temporary of this program: a name, the marker, a process id without a
// leading zero, "-", the tag and the ending.
bool is_temporary_name(const std::string& name)
{
    const std::size_t tail = 1 + tag_length + sizeof temporary_ending - 1;
    const std::size_t marker = name.rfind(temporary_marker);
    if (marker == std::string::npos || marker == 0 || name.size() < tail ||
        name.compare(name.size() - (sizeof temporary_ending - 1), std::string::npos,
                     temporary_ending) != 0 ||
        name[name.size() - tail] != '-')
        return false;
    const std::size_t first = marker + sizeof temporary_marker - 1;
    if (name.size() - tail <= first)
        return false;
    const std::string digits = name.substr(first, name.size() - tail - first);
    return digits.size() <= 10 && digits[0] != '0' &&
           digits.find_first_not_of("0123456789") == std::string::npos;
}

// Every writer holds an exclusive advisory lock on its temporary from just after creating it
// until it is renamed over the target or removed; a process that ends, however it ends, lets go
// of it. The lock lives in the kernel with the open file, so every process on the machine sees
// it, whatever pid namespace it runs in (a process id is no such proof: a writer in a container
// has an id that means nothing, or another process, outside it). Taken without waiting.
bool take_writer_lock(int fd) { return ::flock(fd, LOCK_EX | LOCK_NB) == 0; }

// Whether name in the directory (a descriptor, or AT_FDCWD) is the file open as fd.
bool is_named(int fd, int directory, const char* name)
{
    struct stat opened {};
    struct stat named {};
    return ::fstat(fd, &opened) == 0 &&
           ::fstatat(directory, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
}

// Removes the temporary name in the directory unless a writer holds it. Only a regular file
// goes, and only the one the lock was taken on: between the open and the removal its writer may
// have renamed it over its target.
void remove_unless_held(int directory, const char* name)
{
    const Descriptor fd(::openat(directory, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat opened {};
    if (fd.get() < 0 || ::fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode) ||
        !take_writer_lock(fd.get()) || !is_named(fd.get(), directory, name))
        return;
    ::unlinkat(directory, name, 0);
}

// The folders this process has swept, each with its identity when it was swept; a forked
// process starts afresh.
struct SweptFolders {
    std::mutex mutex;
    pid_t process = 0;
    std::set<std::tuple<std::string, dev_t, ino_t>> folders;
};

// True the first time this process asks for the folder (by its path and identity): reading a
// folder of many files for every save would cost each save more than the save itself.
bool first_sweep_of(const std::string& directory)
{
    static SweptFolders swept;
    struct stat folder {};
    if (::stat(directory.empty() ? "." : directory.c_str(), &folder) != 0)
        return false;
    const std::lock_guard<std::mutex> lock(swept.mutex);
    if (swept.process != ::getpid()) {
        swept.process = ::getpid();
        swept.folders.clear();
    }
    return swept.folders.emplace(directory, folder.st_dev, folder.st_ino).second;
}

// Removes the temporaries in the folder that no writer holds: a writer was killed or crashed
// during a save, and nothing else would ever remove them. Done at this process's first save into
// the folder; failures are left to the save itself to meet.
void remove_stale_temporaries(const std::string& directory)
{
    if (!first_sweep_of(directory))
        return;
    DIR* listing = ::opendir(directory.empty() ? "." : directory.c_str());
    if (listing == nullptr)
        return;
    while (const dirent* entry = ::readdir(listing))
        if (is_temporary_name(entry->d_name))
            remove_unless_held(::dirfd(listing), entry->d_name);
    ::closedir(listing);
}

// Creates a new temporary file beside target, mode 0666 before the umask and locked, after
// removing the leftovers of earlier writers; -1 when that fails.
int create_temporary(const std::string& target, std::string& temporary)
{
    std::string directory, base;
    temporary_base(target, directory, base);
    remove_stale_temporaries(directory);
    const std::string start =
        directory + base + temporary_marker + std::to_string(::getpid()) + "-";
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = start + random_tag() + temporary_ending;
        Descriptor fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (fd.get() < 0 && errno != EEXIST)
            return -1;
        // A sweep of another process may take the lock first, in the instant after the
        // creation, and remove the file: then another name is tried. Once the lock is held, the
        // name that still leads to the file stays.
        if (fd.get() >= 0 && take_writer_lock(fd.get()) &&
            is_named(fd.get(), AT_FDCWD, temporary.c_str()))
            return fd.release();
    }
    return -1;
}

// A target that exists and is no regular file (a device, a FIFO) takes the bytes in place:
// renaming over it would replace the device rather than write to it. Never blocks on a FIFO
// without a reader.
bool write_in_place(const std::string& target, const std::string& bytes, bool append)
{
    Descriptor fd(
        ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | (append ? O_APPEND : O_TRUNC)));
    if (fd.get() < 0)
        return false;
    const bool written = write_all(fd.get(), bytes.data(), bytes.size());
    return fd.close() && written;
}

// Writes the old content of target (when keep_old) and bytes into a temporary beside it and
// renames that over target.
bool replace_file(const std::string& path, const std::string& bytes, bool keep_old)
{
    const std::string target = resolved_target(path);
    struct stat existing {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode))
        return write_in_place(target, bytes, keep_old);
    const bool copy_old = exists && keep_old;
    const Descriptor old(copy_old ? ::open(target.c_str(), O_RDONLY | O_CLOEXEC) : -1);
    if (copy_old && old.get() < 0)
        return false;
    std::string temporary;
    Descriptor out(create_temporary(target, temporary));
    if (out.get() < 0)
        return false;
    bool good = true;
    if (exists)
        good = ::fchmod(out.get(), existing.st_mode & 07777) == 0;
    if (good && old.get() >= 0)
        good = copy_all(old.get(), out.get());
    good = good && write_all(out.get(), bytes.data(), bytes.size());
    good = good && ::fsync(out.get()) == 0;
    // The lock belongs to the open file, which a second descriptor keeps open past the close
    // (whose report a delayed write failure may need) until the temporary is renamed or gone.
    const Descriptor lock_holder(::fcntl(out.get(), F_DUPFD_CLOEXEC, 0));
    good = lock_holder.get() >= 0 && good;
    good = out.close() && good;
    good = good && ::rename(temporary.c_str(), target.c_str()) == 0;
    if (!good)
        ::unlink(temporary.c_str());
    return good;
}

} // namespace

namespace {

// Opens path with flags when it names a regular file, as a stream of the given mode.
FilePointer open_regular(const std::string& path, int flags, const char* mode)
{
    // Opening without blocking: a FIFO without a writer (or reader) would otherwise wait for
    // ever. Anything else opens at once and is refused unless regular.
    Descriptor fd(::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666));
    struct stat status {};
    if (fd.get() < 0)
        return nullptr;
    if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        errno = EINVAL;
        return nullptr;
    }
    const int blocking = ::fcntl(fd.get(), F_GETFL);
    if (blocking < 0 || ::fcntl(fd.get(), F_SETFL, blocking & ~O_NONBLOCK) != 0)
        return nullptr;
    FilePointer file(::fdopen(fd.get(), mode));
    if (file)
        fd.release();
    return file;
}

} // namespace

FilePointer open_regular_file(const std::string& path)
{
    return open_regular(path, O_RDONLY, "rb");
}

FilePointer open_regular_file_for_appending(const std::string& path)
{
    return open_regular(path, O_WRONLY | O_APPEND | O_CREAT, "a");
}

WholeFileRead read_whole_file(const std::string& path, std::uint64_t limit, std::string& bytes)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode))
        return WholeFileRead::not_a_file;
    const FilePointer file = open_regular_file(path);
    if (!file)
        return WholeFileRead::not_opened;
    if (::fstat(::fileno(file.get()), &status) == 0 &&
        static_cast<std::uint64_t>(status.st_size) > limit)
        return WholeFileRead::too_large;
    std::string read;
    read.reserve(static_cast<std::size_t>(status.st_size));
    char buffer[64 * 1024];
    // The size is checked again while reading: the file may grow meanwhile.
    for (;;) {
        const std::size_t got = std::fread(buffer, 1, sizeof buffer, file.get());
        if (read.size() + got > limit)
            return WholeFileRead::too_large;
        read.append(buffer, got);
        if (got < sizeof buffer)
            break;
    }
    if (std::ferror(file.get()))
        return WholeFileRead::not_opened;
    bytes = std::move(read);
    return WholeFileRead::read;
}

bool write_whole_file(const std::string& path, const std::string& bytes)
{
    return replace_file(path, bytes, false);
}

bool append_to_whole_file(const std::string& path, const std::string& bytes)
{
    return replace_file(path, bytes, true);
}
