#!/usr/bin/env bash
# Checks tools/split_batch.sh on a batch with comments, an indented comment, a blank line, a
# quoted prefix, names quoted either way and separated by tabs or commas: every part begins
# with the prefix line, the jobs keep their lines and their order, and consecutive jobs of one
# pair stay in one part (the same names, quoted or not, are the same pair).
set -uo pipefail
split="$1"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1
tab="$(printf '\t')"
cat > jobs.run <<EOT
# a study
   
"/data/x y/"
  # an indented comment
a.ply b.ply n/a n/a 0 0 0 999 -1 60 7 1 -1 0 0 0
a.ply${tab}b.ply n/a n/a 0 0 0 999 0 20 -1 1 0 1 0 0
"c d.ply",b.ply n/a n/a 0 0 0 999 0 20 -1 1 0 1 0 0
'c d.ply' b.ply n/a n/a 0 0 0 999 0 20 -1 1 0 1 0 0
e.ply b.ply n/a n/a 0 0 0 999 0 20 -1 1 0 1 0 0
a.ply b.ply n/a n/a 0 0 0 999 0 20 -1 1 0 1 0 0
EOT
job() { grep -v -e '^ *#' -e '^ *$' -e '^"/data' jobs.run | sed -n "$1p"; }

failures=0
# pairs per part | the parts: the job lines (numbered from 1) of each, parts joined by ";"
check() {
  local per_part="$1" want="$2"
  rm -rf out
  local count
  count="$("$split" jobs.run "$per_part" out)" || { echo "FAILED: $per_part: status $?" >&2; failures=$((failures + 1)); return; }
  local part=0 expected
  IFS=';' read -ra parts <<< "$want"
  [ "$count" = "${#parts[@]}" ] || { echo "FAILED: $per_part: $count parts, want ${#parts[@]}" >&2; failures=$((failures + 1)); }
  for lines in "${parts[@]}"; do
    part=$((part + 1))
    expected="$(echo '"/data/x y/"'; for n in $lines; do job "$n"; done)"
    if [ "$(cat "out/jobs_$(printf %03d "$part").run" 2>/dev/null)" != "$expected" ]; then
      echo "FAILED: $per_part pairs a part: part $part is not jobs $lines" >&2
      failures=$((failures + 1))
    fi
  done
  [ ! -e "out/jobs_$(printf %03d $((part + 1))).run" ] || { echo "FAILED: $per_part: a part too many" >&2; failures=$((failures + 1)); }
}

check 1 "1 2;3 4;5;6"
check 2 "1 2 3 4;5 6"
check 9 "1 2 3 4 5 6"

# A second split into the same folder leaves no part of the first behind.
"$split" jobs.run 1 out > /dev/null && "$split" jobs.run 9 out > /dev/null
[ ! -e out/jobs_002.run ] || { echo "FAILED: a part of an earlier split was left" >&2; failures=$((failures + 1)); }
for args in "jobs.run 0 out" "jobs.run x out" "jobs.run 1"; do
  # shellcheck disable=SC2086
  "$split" $args > /dev/null 2>&1 && { echo "FAILED: split_batch.sh $args was not refused" >&2; failures=$((failures + 1)); }
done
[ "$failures" -eq 0 ]
