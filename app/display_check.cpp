/*
 * Decides whether a window can be opened and, when it cannot, ends a batch with a hint on running
 * headless. DisplayProbe holds an X connection open for its lifetime, or accepts a Wayland socket
 * that takes a test connection. The message builders name the given batch file, or a sample one
 * when there is none. refuse_batch_start prints the message and logs it beside a readable batch
 * file.
 */
#include "app/display_check.h"

#include "app/program_version.h"
#include "utilities/batch_log_line.h"
#include "utilities/batch_outcome.h"

#include <X11/Xlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// WAYLAND_DISPLAY names a socket in XDG_RUNTIME_DIR, or gives its whole path.
bool wayland_reachable()
{
    // An unset or empty WAYLAND_DISPLAY, or a relative name without XDG_RUNTIME_DIR, counts as
    // unreachable.
    const char* name = std::getenv("WAYLAND_DISPLAY");
    if (name == nullptr || *name == '\0')
        return false;
    std::string path = name;
    if (path.front() != '/') {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (runtime == nullptr || *runtime == '\0')
            return false;
        path = std::string(runtime) + "/" + path;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path must hold the path and its terminating NUL, so a path that would be cut short
    // counts as unreachable.
    if (path.size() >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int socket_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket_fd < 0)
        return false;
    const bool connected =
        connect(socket_fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    // Only whether connect succeeded matters, so the socket is closed at once.
    close(socket_fd);
    return connected;
}

// The batch file named in a hint: the one given, or a made-up one.
std::string example_batch(const char* batch_file)
{
    return batch_file != nullptr ? batch_file : "jobs.run";
}

} // namespace

// A null name makes Xlib use DISPLAY; display_ stays null when no server accepts.
DisplayProbe::DisplayProbe() : display_(XOpenDisplay(nullptr)) {}

DisplayProbe::~DisplayProbe()
{
    if (display_ != nullptr)
        XCloseDisplay(display_);
}

bool DisplayProbe::is_reachable() const { return display_ != nullptr || wayland_reachable(); }

std::string no_display_message(const char* batch_file)
{
    return "no display: run it under xvfb-run, e.g. `xvfb-run -a kelvorand " +
           example_batch(batch_file) + "`";
}

std::string no_opengl_message(const std::string& cause, const char* batch_file)
{
    return cause +
           " on this display: run it under xvfb-run with a 24-bit screen, e.g. `xvfb-run -a -s "
           "'-screen 0 1600x1200x24' kelvorand " +
           example_batch(batch_file) + "`";
}

int refuse_without_display(int argc, char** argv)
{
    // A batch file is named only when it is the one argument, as in argv of "kelvorand jobs.run".
    const char* batch_file = argc == 2 ? argv[1] : nullptr;
    return refuse_batch_start(batch_file, no_display_message(batch_file));
}

int refuse_batch_start(const char* batch_file, const std::string& message)
{
    std::fprintf(stderr, "%s\n", message.c_str());
    // A log beside a file that cannot be a batch file would only mislead; the time in the
    // user's format, as the batch run writes it.
    std::error_code error;
    // The error_code overload reports a missing path as false instead of throwing.
    if (batch_file != nullptr && std::filesystem::is_regular_file(batch_file, error) &&
        std::ifstream(batch_file).good()) {
        std::setlocale(LC_TIME, "");
        append_to_batch_log(batch_file, {std::string("Kelvorand ") + program_version, message});
    }
    return exit_batch_not_started;
}
