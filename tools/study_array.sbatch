#!/bin/bash
# A study on a Slurm cluster: one array task per batch file of a folder, each headless under a
# display of its own. Submit it with as many tasks as the folder holds batch files:
#
#   sbatch --array=1-N tools/study_array.sbatch PARTS_DIR [PROGRAM]
#
# PARTS_DIR holds the batch files (tools/split_batch.sh writes them), nothing else ending in
# .run; task k runs the k-th of them in name order. PROGRAM is the program to run: the installed
# kelvorand (the default) or a built one, such as /path/to/checkout/build/kelvorand. Each task
# writes its batch log beside its batch file (JOBS_001_log.txt) and its exit status into
# JOBS_001.status (0: every job went well; the README lists the others); collect them with
#   grep -L -x 0 PARTS_DIR/*.status       # the parts that did not end with 0
#SBATCH --job-name=kelvorand-study
#SBATCH --cpus-per-task=1
#SBATCH --output=kelvorand-study-%A_%a.out
set -u
parts="$1"
program="${2:-kelvorand}"
shopt -s nullglob
batches=("$parts"/*.run)
task="${SLURM_ARRAY_TASK_ID:?submit with sbatch --array=1-N}"
if [ "$task" -lt 1 ] || [ "$task" -gt "${#batches[@]}" ]; then
  echo "task $task: $parts holds ${#batches[@]} batch files" >&2
  exit 1
fi
batch="${batches[task - 1]}"
# As many threads as the task was given processors.
export KELVORAND_THREADS="${SLURM_CPUS_PER_TASK:-1}"
# xvfb-run -a takes the first free display from the number -n gives before it: tasks that start
# together on one node begin their search apart, so that two never take the same one.
status=0
xvfb-run -n $((100 + task % 10000)) -a -s '-screen 0 1600x1200x24' "$program" "$batch" || status=$?
echo "$status" > "${batch%.run}.status"
exit "$status"
