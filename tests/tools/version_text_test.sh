#!/usr/bin/env bash
# Checks that the version text, which changes with every commit, is compiled into its own small
# library and into no other: were it a member of the core or the GUI library, each commit would
# rebuild that archive and relink every program and test that links it.
# Arguments: the version library, then every other library of the project.
set -euo pipefail
version_library="$1"
shift
failures=0
holds_version() { ar t "$1" | grep -q '^program_version\.cpp\.o$'; }
holds_version "$version_library" || {
  echo "FAILED: $version_library holds no version text" >&2
  failures=$((failures + 1))
}
for library in "$@"; do
  if holds_version "$library"; then
    echo "FAILED: $library holds the version text" >&2
    failures=$((failures + 1))
  fi
done
[ "$failures" -eq 0 ]
