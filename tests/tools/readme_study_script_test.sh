#!/usr/bin/env bash
# The Slurm array script the README shows is tools/study_array.sbatch, which CI runs
# (tools/slurm_check.sh): the README's indented block after "The script:" must be that file.
# Arguments: the README, the script.
set -uo pipefail
readme="$1"
script="$2"
shown="$(awk '
  /^The script:$/ { inside = 1; next }
  inside && !started && /^$/ { next }
  inside && /^(    |$)/ { started = 1; sub(/^    /, ""); print; next }
  inside { exit }
' "$readme" | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}')"
if [ "$shown" != "$(cat "$script")" ]; then
  echo "FAILED: the README's array script is not $script:" >&2
  diff <(echo "$shown") "$script" >&2
  exit 1
fi
