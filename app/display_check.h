// A start without a display to open the window on. The toolkit would end the process itself,
// with a status of its own and no word in the batch log; the program ends first, saying how to
// run it headless.
#pragma once

#include <string>

// True when an X display (DISPLAY) or a Wayland compositor (WAYLAND_DISPLAY) accepts a
// connection.
bool display_reachable();

// The line that says what to do: "no display: run it under xvfb-run, e.g. `xvfb-run -a
// kelvorand jobs.run`", naming the batch file when there is one.
std::string no_display_message(const char* batch_file);

// Says so on standard error and, when the one argument is a readable batch file, in its batch
// log (after the version line that begins every run's lines); returns the exit status of a
// batch that could not start.
int refuse_without_display(int argc, char** argv);
