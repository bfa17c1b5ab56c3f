#!/usr/bin/env bash
# Runs the README's Slurm array script, tools/study_array.sbatch, for real on a one-node Slurm
# started here, and checks what it made (CI runs it after the tests). As root on Debian 12:
#
#   tools/slurm_check.sh [BUILD_DIR [PAIRS]]
#
# It installs Debian's slurm-wlm and munge when they are missing and starts munged, slurmctld
# and slurmd in the foreground with a key, sockets, a slurm.conf (this host, its processors and
# memory as slurmd finds them) and state of their own in a scratch folder, touching no system
# configuration; it stops them again however it ends. The study: PAIRS (default 4) copies of the
# example's pair, each in a folder of its own, in one batch file of three jobs a pair, split
# with tools/split_batch.sh one pair a part (a pair's later jobs start from the registration
# its first one saved, so they share a task), one array task a part, the program from
# BUILD_DIR (default build). Every task must end with status 0, and every file in the pairs'
# folders must equal byte for byte what one process makes running the whole batch file.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$here/build}" && pwd)"
pairs="${2:-4}"
program="$build/kelvorand"
make_example="$build/kelvorand_example"
fail() {
  echo "slurm_check: FAILED: $*" >&2
  exit 1
}
for tool in "$program" "$make_example"; do
  [ -x "$tool" ] || fail "$tool is missing; build first"
done
[ "$(id -u)" -eq 0 ] || fail "the daemons need root"

missing=()
for package in slurm-wlm munge; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" \
    > /dev/null
fi

scratch="$(mktemp -d /tmp/kelvorand_slurm.XXXXXX)"
chmod 755 "$scratch"
daemons=()
stop_daemons() {
  local pid
  for pid in "${daemons[@]}"; do kill "$pid" 2> /dev/null || true; done
  for pid in "${daemons[@]}"; do wait "$pid" 2> /dev/null || true; done
}
show_logs() {
  local log
  for log in "$scratch"/slurm/*.log "$scratch"/munge/munged.log; do
    echo "--- $log"
    tail -n 20 "$log"
  done
}
finish() {
  local status=$?
  if [ "$status" -ne 0 ]; then show_logs >&2 || true; fi
  stop_daemons
  rm -rf "$scratch"
  exit "$status"
}
trap finish EXIT

# munge, with a key and a socket of its own.
munge_dir="$scratch/munge"
mkdir -p "$munge_dir"
chmod 755 "$munge_dir"
mungekey --create --keyfile="$munge_dir/munge.key"
munged --foreground --force --key-file="$munge_dir/munge.key" --socket="$munge_dir/munge.socket" \
  --pid-file="$munge_dir/munged.pid" --seed-file="$munge_dir/munged.seed" \
  > "$munge_dir/munged.log" 2>&1 &
daemons+=($!)

# A one-node cluster: this host as slurmd describes it, reached over the loopback (a fresh
# machine's name may resolve to nothing), one partition, no cgroups (a container may have none
# to give), ports of its own.
slurm_dir="$scratch/slurm"
mkdir -p "$slurm_dir/ctld" "$slurm_dir/d"
host="$(hostname -s)"
node="$(slurmd -C | head -n 1)"
[ "${node%% *}" = "NodeName=$host" ] || fail "slurmd names this host ${node%% *}, not $host"
export SLURM_CONF="$slurm_dir/slurm.conf"
cat > "$SLURM_CONF" <<EOT
ClusterName=kelvorand
SlurmctldHost=$host(127.0.0.1)
SlurmUser=root
SlurmdUser=root
SlurmctldPort=16817
SlurmdPort=16818
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$munge_dir/munge.socket
StateSaveLocation=$slurm_dir/ctld
SlurmdSpoolDir=$slurm_dir/d
SlurmctldPidFile=$slurm_dir/slurmctld.pid
SlurmdPidFile=$slurm_dir/slurmd.pid
SlurmctldLogFile=$slurm_dir/slurmctld.log
SlurmdLogFile=$slurm_dir/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SchedulerType=sched/backfill
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
ReturnToService=2
MpiDefault=none
$node NodeAddr=127.0.0.1 State=UNKNOWN
PartitionName=check Nodes=$host Default=YES MaxTime=INFINITE State=UP
EOT
# munged takes a moment to open its socket.
for _ in $(seq 100); do [ -S "$munge_dir/munge.socket" ] && break; sleep 0.1; done
[ -S "$munge_dir/munge.socket" ] || fail "munged did not start"
slurmctld -D -i > /dev/null 2>&1 &
daemons+=($!)
slurmd -D > /dev/null 2>&1 &
daemons+=($!)
ready=""
for _ in $(seq 120); do
  ready="$(sinfo -h -n "$host" -o %T 2> /dev/null || true)"
  [ "$ready" = idle ] && break
  sleep 0.5
done
[ "$ready" = idle ] || fail "the node did not come up (its state: ${ready:-none})"

# The study: PAIRS copies of the example's pair, its jobs in one batch file (the names are made
# relative to the study folder, which becomes the prefix). The first job of pair k iterates k-1
# times fewer, so that no two pairs' results are alike.
make_study() {
  local dir="$1" k
  mkdir -p "$dir"
  for k in $(seq -f '%02g' "$pairs"); do
    "$make_example" "$dir/pair_$k" > /dev/null
    awk -v pair="pair_$k/" -v fewer="$((10#$k - 1))" '
      /^[ \t]*(#|$)/ { next }
      !have_prefix { have_prefix = 1; next }
      { $1 = pair $1; $2 = pair $2; if ($3 != "n/a") $3 = pair $3; if ($4 != "n/a") $4 = pair $4 }
      ++jobs == 1 { $10 -= fewer }
      { print }
    ' "$dir/pair_$k/bones.run"
    rm "$dir/pair_$k/bones.run"
  done > "$dir.jobs"
  { echo "\"$dir/\""; cat "$dir.jobs"; } > "$dir.run"
  rm "$dir.jobs"
}

# The reference: the whole batch file in one process.
make_study "$scratch/reference"
status=0
timeout 900 xvfb-run -a -s '-screen 0 1600x1200x24' "$program" "$scratch/reference.run" \
  > /dev/null 2> "$scratch/reference.stderr" || status=$?
[ "$status" -eq 0 ] || fail "the one-process run ended with status $status: $(cat "$scratch/reference.stderr")"

# The array, submitted as the README says, from the study folder, and waited for.
make_study "$scratch/study"
parts="$("$here/tools/split_batch.sh" "$scratch/study.run" 1 "$scratch/parts")"
[ "$parts" -eq "$pairs" ] || fail "the study split into $parts parts, not $pairs"
echo "slurm_check: $parts array tasks on $host ($node)"
status=0
(cd "$scratch" && timeout 900 sbatch --wait --quiet --array="1-$parts" \
  "$here/tools/study_array.sbatch" "$scratch/parts" "$program") || status=$?
for k in $(seq -f '%03g' "$parts"); do
  task_status="$(cat "$scratch/parts/study_$k.status" 2> /dev/null || echo none)"
  if [ "$task_status" != 0 ]; then
    cat "$scratch"/kelvorand-study-*_"$((10#$k)).out" >&2 2> /dev/null || true
    fail "task $((10#$k)) ended with status $task_status"
  fi
done
[ "$status" -eq 0 ] || fail "sbatch --wait ended with status $status"

# Every file of every pair, inputs and results, byte for byte.
for k in $(seq -f '%02g' "$pairs"); do
  diff -r "$scratch/reference/pair_$k" "$scratch/study/pair_$k" > "$scratch/diff" ||
    fail "pair $k differs from the one-process run: $(cat "$scratch/diff")"
done
echo "slurm_check: $parts tasks ended with 0; $(find "$scratch/study" -type f | wc -l) files equal the one-process run's"
