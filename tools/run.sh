#!/usr/bin/env bash
# Starts the program, building it first when build/ is missing or older than the sources. On a
# desktop it opens the window (a batch file as the one argument runs there and closes the window
# when done). Without a display, a batch file as the one argument runs headless under Xvfb and
# ends after the last job; anything else is refused.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
has_display=1
[ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ] || has_display=0
# Without a display a window would open under Xvfb, where nobody can see or close it, and wait
# for ever: refused before anything is built.
if [ "$has_display" -eq 0 ] && [ $# -ne 1 ]; then
  cat >&2 <<EOT
run.sh: there is no display to show the window on.
  To run a batch file headless, give it as the only argument:  tools/run.sh JOBS.run
  To use the window, start tools/run.sh from a terminal on the desktop (or over ssh -X),
  where DISPLAY is set.
EOT
  exit 2
fi
# Once, and one start at a time: several starts from one checkout share build/.
"$here/tools/setup.sh" --if-stale
if [ "$has_display" -eq 0 ]; then
  # Checked after the build, which makes the example's batch file. Nobody would see the status
  # line of a batch file that cannot be opened.
  if [ ! -r "$1" ]; then
    echo "Could not open batch file: $1" >&2
    exit 1
  fi
  exec xvfb-run -a -s '-screen 0 1600x1200x24' "$here/build/kelvorand" "$@"
fi
exec "$here/build/kelvorand" "$@"
