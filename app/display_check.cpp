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
    if (path.size() >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int socket_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket_fd < 0)
        return false;
    const bool connected =
        connect(socket_fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    close(socket_fd);
    return connected;
}

} // namespace

DisplayProbe::DisplayProbe() : display_(XOpenDisplay(nullptr)) {}

DisplayProbe::~DisplayProbe()
{
    if (display_ != nullptr)
        XCloseDisplay(display_);
}

bool DisplayProbe::is_reachable() const { return display_ != nullptr || wayland_reachable(); }

std::string no_display_message(const char* batch_file)
{
    const std::string example = batch_file != nullptr ? batch_file : "jobs.run";
    return "no display: run it under xvfb-run, e.g. `xvfb-run -a kelvorand " + example + "`";
}

int refuse_without_display(int argc, char** argv)
{
    const char* batch_file = argc == 2 ? argv[1] : nullptr;
    const std::string message = no_display_message(batch_file);
    std::fprintf(stderr, "%s\n", message.c_str());
    // A log beside a file that cannot be a batch file would only mislead; the time in the
    // user's format, as the batch run writes it.
    std::error_code error;
    if (batch_file != nullptr && std::filesystem::is_regular_file(batch_file, error) &&
        std::ifstream(batch_file).good()) {
        std::setlocale(LC_TIME, "");
        append_to_batch_log(batch_file, {std::string("Kelvorand ") + program_version, message});
    }
    return exit_batch_not_started;
}
