#!/usr/bin/env bash
# Jobs per minute of one batch process against several side by side, on femur-sized jobs: the
# whole-job benchmark's femur pair (bench/make_job_pairs.cpp; 25k vertices, 40 "Similarity"
# iterations, the registration saved), copied into JOBS folders of their own, one job each.
# Each layout runs all JOBS jobs, at 1 and at 8 threads a process (KELVORAND_THREADS):
#
#   one     one process running every job;
#   shared  PROCESSES processes, JOBS / PROCESSES jobs each, all on one X server;
#   own     PROCESSES processes, each on an X server of its own.
#
#   bench/parallel_jobs.sh [BUILD_DIR [JOBS [PROCESSES [ROUNDS [LAYOUT...]]]]]
#
# Defaults: build, 32 jobs, 8 processes, 2 rounds (the best is printed), every layout. The X
# servers (Xvfb, 1600x1200x24, no reset) are started before the clock and shared by the rounds;
# nothing else runs on them, no window manager, the pointer where the server puts it. A process
# that has not ended after TIMEOUT seconds (default 120) is killed and counted as hung. Every
# registration written is compared with the one-process run's: a layout never changes results.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$here/build}" && pwd)"
jobs="${2:-32}"
processes="${3:-8}"
rounds="${4:-2}"
shift $(($# < 4 ? $# : 4))
layouts=("$@")
[ ${#layouts[@]} -gt 0 ] || layouts=(one shared own)
limit="${TIMEOUT:-120}"
program="$build/kelvorand"
make_pairs="$build/bench/kelvorand_job_pairs"
femur="${KELVORAND_REAL_FEMUR:-$here/tests/data/real-femur/ProximalFemur.ply}"
for tool in "$program" "$make_pairs"; do
  [ -x "$tool" ] || { echo "parallel_jobs.sh: $tool is missing; build first" >&2; exit 1; }
done
[ -r "$femur" ] || { echo "parallel_jobs.sh: no real femur at $femur (set KELVORAND_REAL_FEMUR)" >&2; exit 1; }
[ $((jobs % processes)) -eq 0 ] || { echo "parallel_jobs.sh: JOBS must be a multiple of PROCESSES" >&2; exit 1; }

work="$(mktemp -d /tmp/kelvorand_parallel.XXXXXX)"
servers=()
finish() {
  local pid
  for pid in "${servers[@]}"; do kill "$pid" 2> /dev/null || true; done
  rm -rf "$work"
}
trap finish EXIT

# The femur pair, then JOBS copies of it, each folder one job; the batch files name the jobs
# relative to the work folder.
"$make_pairs" "$femur" "$work/pairs" > /dev/null
job_line="$(sed -n 2p "$work/pairs/femur/similarity.run")"
for k in $(seq -f '%03g' "$jobs"); do
  mkdir "$work/job_$k"
  cp "$work/pairs/femur/lr.ply" "$work/pairs/femur/hr.ply" "$work/job_$k/"
done
rm -rf "$work/pairs"
# batch NAME FIRST COUNT: a batch file of jobs FIRST to FIRST+COUNT-1.
batch() {
  {
    echo "\"$work/\""
    for k in $(seq -f '%03g' "$2" $(($2 + $3 - 1))); do
      echo "$job_line" | sed "s|lr.ply hr.ply|job_$k/lr.ply job_$k/hr.ply|"
    done
  } > "$work/$1.run"
}
batch all 1 "$jobs"
per_process=$((jobs / processes))
for p in $(seq "$processes"); do batch "part_$p" $(((p - 1) * per_process + 1)) "$per_process"; done

# X servers: the first free display numbers from 300.
start_server() {
  local n=300
  while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 1600x1200x24 -nolisten tcp -noreset > /dev/null 2>&1 &
  servers+=($!)
  for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
  displays+=(":$n")
}
displays=()
start_server
for _ in $(seq "$processes"); do start_server; done
shared_display="${displays[0]}"

# run LAYOUT THREADS: one round; prints the seconds, or "hung N" / "failed N".
run_layout() {
  local layout="$1" threads="$2" start end p hung=0 failed=0 status
  rm -f "$work"/job_*/*.reg "$work"/*_log.txt
  local pids=()
  start=$EPOCHREALTIME
  if [ "$layout" = one ]; then
    DISPLAY="$shared_display" KELVORAND_THREADS="$threads" timeout "$limit" "$program" \
      "$work/all.run" > /dev/null 2>&1 & pids+=($!)
  else
    for p in $(seq "$processes"); do
      local display="$shared_display"
      [ "$layout" = own ] && display="${displays[p]}"
      DISPLAY="$display" KELVORAND_THREADS="$threads" timeout "$limit" "$program" \
        "$work/part_$p.run" > /dev/null 2>&1 & pids+=($!)
    done
  fi
  for p in "${pids[@]}"; do
    status=0
    wait "$p" || status=$?
    if [ "$status" -eq 124 ]; then hung=$((hung + 1)); elif [ "$status" -ne 0 ]; then failed=$((failed + 1)); fi
  done
  end=$EPOCHREALTIME
  if [ "$hung" -gt 0 ]; then echo "hung $hung"; return; fi
  if [ "$failed" -gt 0 ]; then echo "failed $failed"; return; fi
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.2f", e - s }'
}

# The registrations of a run against the reference's.
keep_results() { mkdir -p "$work/$1" && for d in "$work"/job_*; do cp "$d"/*.reg "$work/$1/$(basename "$d").reg"; done; }
same_results() { diff -rq "$work/reference" "$work/$1" > /dev/null; }

echo "$jobs femur jobs (40 Similarity iterations each), $processes processes, $rounds rounds, best;" \
  "$(nproc) processors; load at start: $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "| layout | threads a process | wall time | jobs per minute | results |"
echo "|---|---|---|---|---|"
reference_made=0
for threads in 1 8; do
  for layout in "${layouts[@]}"; do
    best=""
    outcome=""
    for _ in $(seq "$rounds"); do
      outcome="$(run_layout "$layout" "$threads")"
      case "$outcome" in
        hung* | failed*) break ;;
      esac
      if [ "$reference_made" -eq 0 ]; then keep_results reference; reference_made=1; fi
      keep_results latest
      same_results latest || outcome="differ"
      rm -rf "$work/latest"
      [ "$outcome" = differ ] && break
      if [ -z "$best" ] || awk -v a="$outcome" -v b="$best" 'BEGIN { exit !(a < b) }'; then best="$outcome"; fi
    done
    case "$outcome" in
      hung* | failed*) echo "| $layout | $threads | $outcome of the processes | - | - |" ;;
      differ) echo "| $layout | $threads | - | - | differ from one process's |" ;;
      *) echo "| $layout | $threads | $best s | $(awk -v j="$jobs" -v s="$best" 'BEGIN { printf "%.0f", j * 60 / s }') | same |" ;;
    esac
  done
done
echo
echo "load at end: $(cut -d' ' -f1-3 /proc/loadavg)"
