#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the packaging need (only those missing) and builds
# everything into build/. Run as root on Debian 12, or with sudo available. Arguments are
# handed to CMake (for example -DKELVORAND_BUILD_BENCHMARK=OFF); a first argument --if-stale
# builds only when build/ is missing or older than the sources (tools/run.sh starts so).
# One build at a time runs in build/: a second start waits for the first (a lock in build/) and,
# with --if-stale, then finds the build current and builds nothing.
set -euo pipefail
cd "$(dirname "$0")/.."

if_stale=0
if [ "${1:-}" = --if-stale ]; then
  if_stale=1
  shift
fi
stamp=build/.sources_built

# The commit built and the time of the build's end are in the stamp: the build is current when
# it finished, for the same commit (the version names it), after the last change to any file
# the build reads. Documents and scripts are not read by the build.
source_commit() { git rev-parse -q --verify HEAD 2>/dev/null || true; }
changed_sources() {
  if git rev-parse --is-inside-work-tree > /dev/null 2>&1; then
    git ls-files -z -- ':!*.md' ':!*.sh' ':!*.py' ':!.*' ':!fuzz/crashes' |
      find -files0-from - -newer "$stamp" -print -quit 2>/dev/null
  else
    find . \( -name 'build*' -o -name '.*' -o -path ./fuzz/crashes \) -prune -o -type f \
      ! -name '*.md' ! -name '*.sh' ! -name '*.py' -newer "$stamp" -print -quit
  fi
}
build_is_current() {
  [ -f "$stamp" ] && [ -x build/kelvorand ] && [ -f build/example/bones.run ] &&
    [ "$(cat "$stamp")" = "$(source_commit)" ] && [ -z "$(changed_sources)" ]
}

if [ "$if_stale" -eq 1 ] && build_is_current; then exit 0; fi
mkdir -p build
exec 9> build/.build.lock
flock 9
if [ "$if_stale" -eq 1 ] && build_is_current; then exit 0; fi

packages=(build-essential cmake pkg-config libwxgtk3.2-dev libeigen3-dev libcminpack-dev
          libglu1-mesa-dev libgl1-mesa-dri xvfb xauth libx11-dev libgtest-dev libbenchmark-dev
          libnanoflann-dev locales file git clang-14 libclang-rt-14-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# A German locale lets the tests check that numbers never follow the user's locale.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  $sudo_cmd sed -i 's/^# *de_DE.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen || true
  $sudo_cmd locale-gen >/dev/null 2>&1 || true
fi

# The stamp is made before the build and put in place after it: a source changed while the
# build runs is newer than it, so the next start builds again.
rm -f "$stamp"
source_commit > build/.sources_building
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build build -j"$(nproc)"
mv build/.sources_building "$stamp"
