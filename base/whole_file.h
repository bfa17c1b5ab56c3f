// Files read and written in one piece, safely.
//
// Writing never destroys what it replaces: the bytes go into a temporary file beside the target
// ("<name>.kelvorand-<process id>-<6 letters>.tmp"), which is renamed over the target only once
// the write, the flush to the disk and the close have succeeded. On failure the temporary is
// removed and the old file stays whole. The writer holds an advisory lock on its temporary while
// it writes. A process killed during a save leaves its temporary; a process's first save into a
// folder removes every temporary there that no process holds (it reads the folder once, as each
// save reading a folder of many files would cost more than the save). A symbolic link is
// followed (the link stays, the file it names is replaced); a target that is no regular file (a
// device, a FIFO) is written in place, since there is nothing there to keep.
//
// Reading opens regular files only, so a device, a FIFO or a directory given as a file never
// blocks or reads without end.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePointer = std::unique_ptr<std::FILE, FileCloser>;

// Opens path for binary reading when it names a regular file; null for anything else or when it
// cannot be opened.
FilePointer open_regular_file(const std::string& path);

// Opens path for appending when it names a regular file, creating it (mode 0666 before the
// umask) when missing; null, with errno set, for anything else or when it cannot be opened. For
// a log: a FIFO without a reader is refused at once instead of holding the open for ever, and
// one with a reader, a terminal or a device would take lines meant to stay.
FilePointer open_regular_file_for_appending(const std::string& path);

enum class WholeFileRead {
    read,       // bytes hold the whole file
    not_opened, // missing, unreadable, or a read failed
    not_a_file, // a directory, a device or a FIFO
    too_large,  // more than the caller's limit
};

// Reads the whole of a regular file of at most `limit` bytes into bytes.
WholeFileRead read_whole_file(const std::string& path, std::uint64_t limit, std::string& bytes);

// Replaces path with bytes as described above (a new file gets mode 0666 before the umask, a
// replaced one keeps its mode). False when anything failed; the old file is then untouched.
bool write_whole_file(const std::string& path, const std::string& bytes);

// Appends bytes to path, creating it when missing: the old content and the new bytes go into
// the temporary that then replaces the file, so a failed append leaves the file as it was.
bool append_to_whole_file(const std::string& path, const std::string& bytes);
