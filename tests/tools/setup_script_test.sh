#!/usr/bin/env bash
# Checks when tools/setup.sh --if-stale builds: in a scratch git tree with a copy of the script
# and stand-ins for cmake and the package queries, which record each build. A build is due when
# build/ lacks the program, a file the build reads changed, or the commit changed; a changed
# document is no reason; two starts at once on a stale tree build once.
set -uo pipefail
source_script="$1"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
tree="$scratch/tree"
mkdir -p "$tree/tools" "$tree/app" "$scratch/bin"
cp "$source_script" "$tree/tools/setup.sh"
# The stand-in build takes a while, so that a second start comes while it runs.
cat > "$scratch/bin/cmake" <<EOT
#!/bin/sh
[ "\$1" = --build ] || exit 0
echo build >> "$scratch/builds"
sleep 1
mkdir -p build/example && touch build/example/bones.run && printf '#!/bin/sh\n' > build/kelvorand
chmod +x build/kelvorand
EOT
printf '#!/bin/sh\necho "install ok installed"\n' > "$scratch/bin/dpkg-query"
printf '#!/bin/sh\necho de_DE.utf8\n' > "$scratch/bin/locale"
chmod +x "$scratch/bin/"*
cd "$tree" || exit 1
printf 'build/\n' > .gitignore
echo 'int main() {}' > app/main.cpp
echo '# notes' > README.md
git init -q . && git add -A && git -c user.name=t -c user.email=t@t commit -qm one

failures=0
# What happens | the number of builds it must add
step() {
  local what="$1" want="$2"
  local before=0
  [ -f "$scratch/builds" ] && before="$(wc -l < "$scratch/builds")"
  shift 2
  "$@"
  local after=0
  [ -f "$scratch/builds" ] && after="$(wc -l < "$scratch/builds")"
  if [ $((after - before)) -ne "$want" ]; then
    echo "FAILED: $what: $((after - before)) builds (want $want)" >&2
    failures=$((failures + 1))
  fi
}
start() { PATH="$scratch/bin:$PATH" tools/setup.sh --if-stale > /dev/null || echo "FAILED: setup.sh ended with $?" >&2; }
# Each change comes a second after the last build: some file systems keep whole seconds.
changed() { sleep 1.1; touch "$1"; }
commit() { git -c user.name=t -c user.email=t@t commit -qm "$1" --allow-empty; }
two_at_once() { start & start; wait; }

step "a fresh clone"                      1 start
step "nothing changed"                    0 start
changed app/main.cpp
step "a source changed"                   1 start
changed README.md
step "a document changed"                 0 start
commit two
step "a new commit"                       1 start
rm build/kelvorand
step "the program gone, two starts"       1 two_at_once
changed app/main.cpp
step "a source changed, two starts"       1 two_at_once
step "without --if-stale"                 1 env PATH="$scratch/bin:$PATH" tools/setup.sh

[ "$failures" -eq 0 ]
