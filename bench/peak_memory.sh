#!/usr/bin/env bash
# Peak resident memory of one job per registration type on large generated pairs: the real
# program run headless on a batch file of ITERATIONS iterations of "Similarity", "Similarity +
# LAD" and "Similarity + FFD" each, the registration saved, its peak read from the kernel.
# Beside each peak: its ratio to the "Similarity" job's on the same pair, and the bound that
# the job must stay within: 2.5 times the "Similarity" peak, for FFD plus the solver's work
# space (the m x n Jacobian with m = 3 x the LR vertex count and n = 192, its vectors of m and
# n, the pivots, and the m residuals the fit hands it).
#
#   bench/peak_memory.sh [BUILD_DIR [ITERATIONS [PAIR...]]]
#
# BUILD_DIR defaults to build, ITERATIONS to 1, the pairs to bone164k bone327k (see
# bench/make_job_pairs.cpp). KELVORAND_PEAK_LIMIT_KB, when set, runs each job under that
# address-space limit (ulimit -v), so that a build whose peak would exhaust the machine ends
# instead. KELVORAND_PEAK_SECONDS, when set, stops a job after that many seconds and gives its
# peak so far: a LAD iteration on a large surface takes most of an hour of processor time,
# while the memory it holds is reached in its first seconds. The jobs run one at a time under
# one Xvfb.
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
if [ -z "${KELVORAND_PEAK_DISPLAY:-}" ]; then
  exec xvfb-run -a -s '-screen 0 1600x1200x24' env KELVORAND_PEAK_DISPLAY=1 "$0" "$@"
fi

build="$(cd "${1:-$here/build}" && pwd)"
iterations="${2:-1}"
shift $(($# < 2 ? $# : 2))
pairs=("$@")
[ ${#pairs[@]} -gt 0 ] || pairs=(bone164k bone327k)
program="$build/kelvorand"
make_pairs="$build/bench/kelvorand_job_pairs"
femur="${KELVORAND_REAL_FEMUR:-$here/tests/data/real-femur/ProximalFemur.ply}"
for tool in "$program" "$make_pairs"; do
  [ -x "$tool" ] || { echo "peak_memory.sh: $tool is missing" >&2; exit 1; }
done

work="$(mktemp -d /tmp/kelvorand_peak.XXXXXX)"
trap 'rm -rf "$work"' EXIT
echo "Generating the pairs in $work ..."
"$make_pairs" "$femur" "$work"

# job PAIR TYPE: runs one job of TYPE on the pair and prints its peak resident memory in
# megabytes (the kernel's VmHWM, read every half second), "failed (status S)" when the
# registration was not saved, or the peak so far and "(stopped after S s)" when the job ran
# into KELVORAND_PEAK_SECONDS.
job() {
  local directory="$work/$1" type="$2"
  local batch="$directory/peak$type.run"
  # The pair's own batch file with the iterations and the type replaced.
  awk -v n="$iterations" -v t="$type" 'NR == 2 { $10 = n; $11 = t } { print }' \
    "$directory/similarity.run" >"$batch"
  rm -f "${batch%.run}_log.txt" "$directory"/*.reg "$directory"/*.breg
  (
    [ -z "${KELVORAND_PEAK_LIMIT_KB:-}" ] || ulimit -v "$KELVORAND_PEAK_LIMIT_KB"
    exec "$program" "$batch"
  ) >/dev/null 2>"$work/stderr" &
  local pid=$! peak=0 start=$SECONDS stopped="" status=0 hwm
  while kill -0 "$pid" 2>/dev/null; do
    hwm="$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status" 2>/dev/null || true)"
    if [ -n "$hwm" ] && [ "$hwm" -gt "$peak" ]; then peak="$hwm"; fi
    if [ -n "${KELVORAND_PEAK_SECONDS:-}" ] && [ -z "$stopped" ] &&
      [ $((SECONDS - start)) -ge "$KELVORAND_PEAK_SECONDS" ]; then
      kill "$pid"
      stopped=" (stopped after $((SECONDS - start)) s)"
    fi
    sleep 0.5
  done
  wait "$pid" || status=$?
  if [ -n "$stopped" ]; then
    echo "$((peak / 1024)) MB$stopped"
  elif [ "$status" -ne 0 ] || ! grep -q "Registration file saved" "${batch%.run}_log.txt"; then
    echo "failed (status $status)"
  else
    echo "$((peak / 1024)) MB"
  fi
}

vertices() { sed -n 's/^element vertex //p' "$1" | head -n 1; }

echo "Threads: ${KELVORAND_THREADS:-all $(nproc) processors}; $iterations iterations per job"
printf '\n| pair | LR vertices | Similarity | Similarity + LAD | ratio | bound | Similarity + FFD | solver work space | bound | load (1, 5, 15 min) |\n'
printf '|---|---|---|---|---|---|---|---|---|---|\n'
for pair in "${pairs[@]}"; do
  [ -d "$work/$pair" ] || { echo "peak_memory.sh: no pair $pair" >&2; exit 1; }
  count="$(vertices "$work/$pair/lr.ply")"
  similarity="$(job "$pair" 1)"
  lad="$(job "$pair" 3)"
  ffd="$(job "$pair" 2)"
  awk -v pair="$pair" -v v="$count" -v s="$similarity" -v l="$lad" -v f="$ffd" \
    -v load="$(cut -d' ' -f1-3 /proc/loadavg)" 'BEGIN {
      m = 3 * v; n = 192
      solver = ((m + 5 * n + m * n + m) * 8 + n * 4) / 1048576
      number = s ~ /^[0-9]+ MB$/
      # A job stopped at the time cap gives its peak so far: a ratio of at least this.
      ratio = number && l ~ /^[0-9]+/ ? sprintf("%.2f", (l + 0) / s) : "-"
      printf "| %s | %d | %s | %s | %s | %s | %s | %.0f MB | %s | %s |\n", pair, v, s, l,
        ratio, number ? sprintf("%.0f MB", 2.5 * s) : "-", f, solver,
        number ? sprintf("%.0f MB", solver + 2.5 * s) : "-", load
    }'
done
