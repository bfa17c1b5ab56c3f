/*
 * Builds the texts by which a refused file is reported: the operation's message, the bare file
 * name and a reason, optionally logged at status level. Reasons come either from a second look at
 * a file whose opening failed, or from the coordinate that failed is_surface_coordinate.
 */
#include "base/file_refusal.h"

#include "base/c_locale.h"
#include "base/coordinate_range.h"
#include "base/status_log.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::string file_name_part(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    // With no slash the whole path is the name; a path ending in a slash gives an empty name.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string refusal_message(const std::string& message, const std::string& path,
                            const std::string& reason)
{
    return message + ": " + file_name_part(path) + ": " + reason;
}

void log_refusal(const std::string& message, const std::string& path, const std::string& reason)
{
    log_status(refusal_message(message, path, reason));
}

std::string unopened_file_reason(const std::string& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return std::strerror(errno);
    if (!S_ISREG(status.st_mode))
        return "not a regular file";
    // The file is only opened and closed again; no byte of it is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::strerror(errno);
    ::close(fd);
    // Both calls now succeed, so no system error is left to name.
    return "it could not be read";
}

std::string refused_coordinate_reason(double value)
{
    if (!std::isfinite(value))
        return c_format("coordinate %g is not finite", value);
    // Changing the limit breaks the build until the text below names the new one.
    static_assert(largest_surface_coordinate == 1e9, "the text names the limit");
    // %.10g writes 1500000000 in full, where %g would round it to 1.5e+09.
    return c_format("coordinate %.10g beyond 1e9", value);
}
