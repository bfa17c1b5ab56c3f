// A start without a display to open the window on. The toolkit would end the process itself,
// with a status of its own and no word in the batch log; the program ends first, saying how to
// run it headless.
#pragma once

#include <string>

// A connection to the X display (DISPLAY) held while it lives. An X server without a window
// manager resets when its last client leaves, and a connection made during the reset fails: the
// toolkit's, made while this one is open, never meets it.
class DisplayProbe {
public:
    DisplayProbe();
    ~DisplayProbe();
    DisplayProbe(const DisplayProbe&) = delete;
    DisplayProbe& operator=(const DisplayProbe&) = delete;

    // True when the X display or else a Wayland compositor (WAYLAND_DISPLAY) accepts a
    // connection.
    bool is_reachable() const;

private:
    struct _XDisplay* display_;
};

// The line that says what to do: "no display: run it under xvfb-run, e.g. `xvfb-run -a
// kelvorand jobs.run`", naming the batch file when there is one.
std::string no_display_message(const char* batch_file);

// The line for a display whose screens offer the view no OpenGL visual (an 8-bit Xvfb screen
// has none): "no OpenGL visual on this display: run it under xvfb-run with a 24-bit screen,
// e.g. `xvfb-run -a -s '-screen 0 1600x1200x24' kelvorand jobs.run`", naming the batch file
// when there is one. The cause is said first ("no OpenGL visual", "no OpenGL context").
std::string no_opengl_message(const std::string& cause, const char* batch_file);

// Says the message on standard error and, when batch_file is a readable batch file, in its
// batch log (after the version line that begins every run's lines); returns the exit status of
// a batch that could not start. batch_file may be null.
int refuse_batch_start(const char* batch_file, const std::string& message);

// refuse_batch_start with no_display_message, for a batch file when it is the one argument.
int refuse_without_display(int argc, char** argv);
