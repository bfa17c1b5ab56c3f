#!/usr/bin/env bash
# Starts the built program without a display (DISPLAY unset, or naming no X server) on a batch
# file and without one: it must end with status 1, say on standard error how to run it headless
# and, for a readable batch file (not a directory or a missing one), append that line to the
# batch log after the version line, keeping what the log held. Argument: the program.
set -uo pipefail
program="$1"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1
printf '"./"\na.ply b.ply n/a n/a 0 0 0 999 -1 60 7 1 -1 0 0 0\n' > jobs.run

failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}
hint() { echo "no display: run it under xvfb-run, e.g. \`xvfb-run -a kelvorand $1\`"; }
stamped='^[0-9][0-9]:[0-9][0-9]:[0-9][0-9]: '

# display | arguments | the file named in the hint | the log that must gain the line ("" none)
check() {
  local display="$1" args="$2" named="$3" log="$4"
  echo "an earlier run" > jobs_log.txt
  local status=0
  # shellcheck disable=SC2086
  if [ "$display" = unset ]; then
    env -u DISPLAY -u WAYLAND_DISPLAY "$program" $args > /dev/null 2> stderr || status=$?
  else
    env -u WAYLAND_DISPLAY DISPLAY="$display" "$program" $args > /dev/null 2> stderr || status=$?
  fi
  local what="DISPLAY $display, kelvorand $args"
  [ "$status" -eq 1 ] || fail "$what: status $status, not 1"
  grep -qxF -- "$(hint "$named")" stderr || fail "$what: standard error has no hint: $(cat stderr)"
  if [ -n "$log" ]; then
    [ "$(head -n 1 jobs_log.txt)" = "an earlier run" ] || fail "$what: the log lost its lines"
    tail -n 2 jobs_log.txt | head -n 1 | grep -Eq "${stamped}Kelvorand [0-9]" ||
      fail "$what: no version line in the log: $(cat jobs_log.txt)"
    tail -n 1 jobs_log.txt | grep -Eq "${stamped}" &&
      [ "$(tail -n 1 jobs_log.txt | sed -E "s/${stamped}//")" = "$(hint "$named")" ] ||
      fail "$what: the log does not end with the hint: $(cat jobs_log.txt)"
  elif [ "$(cat jobs_log.txt)" != "an earlier run" ]; then
    fail "$what: a log was written for no batch file"
  fi
  [ "$(ls -A | paste -sd ' ')" = "jobs.run jobs_log.txt stderr" ] ||
    fail "$what: a log beside no batch file: $(ls -A)"
}

check unset    "jobs.run"            jobs.run    jobs_log.txt
# An X display that no server answers, as on a node whose login session has gone.
check ":65531" "jobs.run"            jobs.run    jobs_log.txt
check unset    ""                    jobs.run    ""
check unset    "missing.run"         missing.run ""
check unset    "."                   .           ""
check unset    "jobs.run other.run"  jobs.run    ""

[ "$failures" -eq 0 ]
