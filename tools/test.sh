#!/usr/bin/env bash
# Builds everything and runs every test (the GUI tests under Xvfb). Arguments are handed to
# CMake, as for tools/setup.sh.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
# Without arguments an up-to-date build is used as it stands (tools/run.sh may have just made it).
if [ $# -eq 0 ]; then "$here/tools/setup.sh" --if-stale; else "$here/tools/setup.sh" "$@"; fi
cd "$here/build"
ctest --output-on-failure -j"$(nproc)" --timeout 600
