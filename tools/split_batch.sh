#!/usr/bin/env bash
# Splits a batch file into parts for processes or cluster tasks that run side by side:
#
#   tools/split_batch.sh JOBS.run PAIRS_PER_PART OUT_DIR
#
# writes OUT_DIR/JOBS_001.run, JOBS_002.run, ... each holding the batch's prefix line and the
# jobs of PAIRS_PER_PART pairs, in the batch's order. Consecutive jobs of one pair (the same LR
# and HR surface) stay in one part, in their order: a later job of a pair starts from the
# registration the earlier one saved beside the LR surface, so it must run after it, in the
# same process. Comments and empty lines are left out. Prints the number of parts.
set -euo pipefail
if [ $# -ne 3 ] || ! [[ "$2" =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: tools/split_batch.sh JOBS.run PAIRS_PER_PART OUT_DIR" >&2
  exit 2
fi
batch="$1"
per_part="$2"
out="$3"
[ -r "$batch" ] || { echo "Could not open batch file: $batch" >&2; exit 1; }
mkdir -p "$out"
name="$(basename "$batch" .run)"
rm -f "$out/${name}"_[0-9][0-9][0-9].run

# Names are read as the program reads them: tabs and commas are blanks, a name quoted with ' or "
# ends at its closing quote, else at the next blank.
LC_ALL=C awk -v per_part="$per_part" -v stem="$out/$name" '
  function take_name(    delimiter, end, name) {
    sub(/^[ \r\n\v\f]+/, "", text)
    delimiter = " "
    if (substr(text, 1, 1) == "\047") { text = substr(text, 2); delimiter = "\047" }
    if (substr(text, 1, 1) == "\"") { text = substr(text, 2); delimiter = "\"" }
    end = index(text, delimiter)
    if (end == 0) { name = text; text = "" } else { name = substr(text, 1, end - 1); text = substr(text, end + 1) }
    return name
  }
  {
    text = $0
    gsub(/[\t,]/, " ", text)
    sub(/^[ \r\n\v\f]+/, "", text)
    if (text == "" || substr(text, 1, 1) == "#") next
    if (!have_prefix) { prefix = $0; have_prefix = 1; next }
    lr = take_name(); hr = take_name()
    key = lr SUBSEP hr
    if (parts == 0 || (key != last_key && ++pairs_in_part > per_part)) {
      if (parts > 0) close(file)
      file = sprintf("%s_%03d.run", stem, ++parts)
      print prefix > file
      pairs_in_part = 1
    }
    last_key = key
    print $0 > file
  }
  END { print parts + 0 }
' "$batch"
