#!/usr/bin/env bash
# A study's throughput: many femur-sized jobs in one run. The program runs one batch of COUNT
# femur pairs (40 "Similarity" iterations within 10 mm each, the registration saved) in one
# process; beside it the same jobs scripted with Open3D loop over the pairs in one interpreter
# (bench/open3d_job.py with every pair's directory), so that each side pays its start once. The
# two run alternately, ROUNDS times each, every run a fresh process; it prints each run's wall
# and processor time (user + system) and the load, then the median of each side and their ratios.
#
#   bench/study.sh [BUILD_DIR [ROUNDS [COUNT]]]
#
# BUILD_DIR defaults to build, ROUNDS to 5, COUNT to 16. KELVORAND_STUDY_BEFORE may name the
# build directory of another version of the program, whose batch then runs too in each round,
# before the program's, for figures before and after a change under the same load. The pairs (the real femur split to
# about 25k vertices, scaled by 0.97 to 1.03 as LR and posed as HR; see kelvorand_job_pairs) are
# generated into a temporary directory that is removed at the end. Without python3-open3d the
# peer is skipped with a message. Without a display everything runs under one Xvfb, started once.
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
if [ -z "${KELVORAND_STUDY_DISPLAY:-}" ]; then
  # The same Xvfb for every run, whatever DISPLAY the caller has (see whole_job.sh).
  exec xvfb-run -a -s '-screen 0 1600x1200x24' env KELVORAND_STUDY_DISPLAY=1 "$0" "$@"
fi

build="$(cd "${1:-$here/build}" && pwd)"
rounds="${2:-5}"
count="${3:-16}"
program="$build/kelvorand"
before="${KELVORAND_STUDY_BEFORE:+$(cd "$KELVORAND_STUDY_BEFORE" && pwd)/kelvorand}"
make_pairs="$build/bench/kelvorand_job_pairs"
femur="${KELVORAND_REAL_FEMUR:-$here/tests/data/real-femur/ProximalFemur.ply}"
for tool in "$program" "$make_pairs" /usr/bin/time ${before:+"$before"}; do
  [ -x "$tool" ] || { echo "study.sh: $tool is missing" >&2; exit 1; }
done
[ -r "$femur" ] || { echo "study.sh: no real femur at $femur (set KELVORAND_REAL_FEMUR)" >&2; exit 1; }

peer=yes
if ! /usr/bin/python3 -c 'import open3d' 2>/dev/null; then
  echo "python3-open3d is not installed: the Open3D side is skipped" >&2
  peer=no
fi

work="$(mktemp -d /tmp/kelvorand_study.XXXXXX)"
trap 'rm -rf "$work"' EXIT
study="$work/study"
echo "Generating $count pairs in $study ..."
"$make_pairs" --study "$count" "$femur" "$study"
mapfile -t directories <"$study/pairs.txt"

load() { cut -d' ' -f1-3 /proc/loadavg; }

# timed COMMAND...: runs it, which must succeed, and leaves "wall cpu" in seconds in $work/figures.
timed() {
  /usr/bin/time -f '%e %U %S' -o "$work/time" "$@" >/dev/null 2>"$work/stderr" ||
    { echo "study.sh: failed: $*" >&2; cat "$work/stderr" >&2; exit 1; }
  awk '{ printf "%.2f %.2f\n", $1, $2 + $3 }' "$work/time" >"$work/figures"
}

# The batch, after removing what the run before saved (the program would start from it); every
# job must have saved its registration.
# kelvorand_study [PROGRAM]: the program by default.
kelvorand_study() {
  rm -f "$study/study_log.txt" "$study"/pair*/*.reg
  timed "${1:-$program}" "$study/study.run"
  [ "$(grep -c "Registration file saved" "$study/study_log.txt")" -eq "$count" ] ||
    { echo "study.sh: not every job saved its registration; see $study/study_log.txt" >&2; exit 1; }
}

peer_study() { timed /usr/bin/python3 "$here/bench/open3d_job.py" "${directories[0]}" 40 "${directories[@]:1}"; }

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { printf "%.2f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "Threads: ${KELVORAND_THREADS:-all $(nproc) processors}; $count pairs of $(sed -n 's/^element vertex //p' "${directories[0]}/lr.ply") vertices; $rounds rounds, medians"
echo "load at start: $(load)"
[ -z "$before" ] || echo "before: $before"
printf '\n| round | %sKelvorand wall | CPU | Open3D wall | CPU | load (1, 5, 15 min) |\n|---|---|---|---|---|---|%s\n' \
  "${before:+before wall | CPU | }" "${before:+---|---|}"
our_wall=() our_cpu=() their_wall=() their_cpu=() before_wall=() before_cpu=()
for ((r = 1; r <= rounds; ++r)); do
  earlier=""
  if [ -n "$before" ]; then
    kelvorand_study "$before"
    read -r wall cpu <"$work/figures"
    before_wall+=("$wall") before_cpu+=("$cpu")
    earlier="$wall s | $cpu s | "
  fi
  kelvorand_study
  read -r wall cpu <"$work/figures"
  our_wall+=("$wall") our_cpu+=("$cpu")
  theirs="- | -"
  if [ "$peer" = yes ]; then
    peer_study
    read -r wall cpu <"$work/figures"
    their_wall+=("$wall") their_cpu+=("$cpu")
    theirs="$wall s | $cpu s"
  fi
  printf '| %d | %s%s s | %s s | %s | %s |\n' "$r" "$earlier" "${our_wall[-1]}" "${our_cpu[-1]}" "$theirs" "$(load)"
done

ours_wall="$(median "${our_wall[@]}")" ours_cpu="$(median "${our_cpu[@]}")"
echo
[ -z "$before" ] || echo "median before: $(median "${before_wall[@]}") s wall, $(median "${before_cpu[@]}") s CPU"
if [ "$peer" = yes ]; then
  theirs_wall="$(median "${their_wall[@]}")" theirs_cpu="$(median "${their_cpu[@]}")"
  awk -v a="$ours_wall" -v b="$ours_cpu" -v c="$theirs_wall" -v d="$theirs_cpu" -v l="$(load)" 'BEGIN {
    printf "median: Kelvorand %.2f s wall, %.2f s CPU; Open3D %.2f s wall, %.2f s CPU; ratio %.2f wall, %.2f CPU; load %s\n", a, b, c, d, a / c, b / d, l }'
else
  echo "median: Kelvorand $ours_wall s wall, $ours_cpu s CPU; load $(load)"
fi
