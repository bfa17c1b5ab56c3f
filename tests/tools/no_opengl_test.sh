#!/usr/bin/env bash
# Starts the built program on a batch file under an X server whose one screen has 8-bit colour,
# which offers no OpenGL visual: it must end, with status 1, say on standard error what is
# missing and how to run it instead, and append that line to the batch log after the version
# line. A hang shows as the time-out's status, far above a normal start.
# Arguments: the program, xvfb-run.
set -uo pipefail
program="$1"
xvfb_run="$2"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1
printf '"./"\na.ply b.ply n/a n/a 0 0 0 999 -1 60 7 1 -1 0 0 0\n' > jobs.run
echo "an earlier run" > jobs_log.txt

failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}
hint="no OpenGL visual on this display: run it under xvfb-run with a 24-bit screen, e.g. \
\`xvfb-run -a -s '-screen 0 1600x1200x24' kelvorand jobs.run\`"
stamped='^[0-9][0-9]:[0-9][0-9]:[0-9][0-9]: '

status=0
env -u WAYLAND_DISPLAY timeout 120 "$xvfb_run" -a -s '-screen 0 640x480x8' \
  "$program" jobs.run > /dev/null 2> stderr || status=$?
[ "$status" -eq 1 ] || fail "status $status, not 1"
grep -qxF -- "$hint" stderr || fail "standard error has no hint: $(head -n 3 stderr)"
[ "$(head -n 1 jobs_log.txt)" = "an earlier run" ] || fail "the log lost its lines"
tail -n 2 jobs_log.txt | head -n 1 | grep -Eq "${stamped}Kelvorand [0-9]" ||
  fail "no version line in the log: $(cat jobs_log.txt)"
[ "$(tail -n 1 jobs_log.txt | sed -E "s/${stamped}//")" = "$hint" ] ||
  fail "the log does not end with the hint: $(cat jobs_log.txt)"

[ "$failures" -eq 0 ]
