#!/usr/bin/env bash
# tools/start.sh and tools/test.sh stop before building when a build folder they use, or anything in
# it, is not theirs to change (as a run as root leaves it), and say whose it is and what to run. The
# scripts run on a copy of the project's tools, with stubs in place of setup.sh and the build tools:
# nothing is installed or built. As root the scripts run as nobody on folders root made; as an
# ordinary user the folders that stand for another user's are made read-only.
set -euo pipefail
source_dir="$1"
fail() { echo "FAIL: $*" >&2; exit 1; }

if [ "$(id -u)" -eq 0 ]; then
  command -v setpriv >/dev/null || { echo "setpriv is missing: cannot run as an ordinary user"; exit 77; }
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
else
  as_user=()
fi
# The ordinary user must reach the work folder: a private TMPDIR (mode 0700, as libpam-tmpdir gives
# root) is passed over for /tmp.
base=${TMPDIR:-/tmp}
if ! "${as_user[@]}" test -x "$base"; then
  base=/tmp
  "${as_user[@]}" test -x "$base" || { echo "$("${as_user[@]}" id -un) cannot reach ${TMPDIR:-} or /tmp"; exit 77; }
fi
work=$(mktemp -d -p "$base")
trap 'chmod -R u+w "$work" 2>/dev/null || true; rm -rf "$work"' EXIT

project="$work/project"
stubs="$work/bin"
mkdir -p "$project/tools" "$stubs"
cp "$source_dir/tools/start.sh" "$source_dir/tools/test.sh" "$source_dir/tools/build_folders.sh" "$project/tools/"
echo 'echo "setup" >>"$STUB_LOG"' >"$project/tools/setup.sh"
# A build that gets past the check stops at its first step, in the log.
for tool in cmake ctest; do
  printf '#!/bin/bash\necho "%s $*" >>"$STUB_LOG"\nexit 1\n' "$tool" >"$stubs/$tool"
done
chmod +x "$stubs"/*
chmod -R a+rX "$work"
log="$work/log"

if [ "$(id -u)" -eq 0 ]; then
  # What the user made is the user's; what root made stays root's.
  own() { mkdir -p "$@"; chown -R 65534:65534 "$@"; }
  theirs() { mkdir -p "$(dirname "$1")"; if [ "${2:-}" = file ]; then : >"$1"; else mkdir -p "$1"; fi; }
else
  own() { mkdir -p "$@"; }
  theirs() { mkdir -p "$(dirname "$1")"; if [ "${2:-}" = file ]; then : >"$1"; else mkdir -p "$1"; fi; chmod a-w "$1"; }
fi
user=$("${as_user[@]}" id -un)
touch "$log"
chmod a+w "$log"

run() { # script; the folders are made by the caller
  local status=0
  : >"$log"
  (cd "$project" && "${as_user[@]}" env PATH="$stubs:$PATH" STUB_LOG="$log" DISPLAY= WAYLAND_DISPLAY= \
    QT_QPA_PLATFORM= bash "tools/$1") >"$work/out" 2>&1 || status=$?
  return "$status"
}
reset() { chmod -R u+w "$project"; rm -rf "$project"/build*; }

refused() { # script, the folders named in the message
  local status=0
  run "$1" || status=$?
  [ "$status" = 1 ] || fail "$1 ended with $status: $(cat "$work/out")"
  grep -q "belong.* to another user" "$work/out" || fail "$1 did not say the folder is another user's: $(cat "$work/out")"
  grep -qF "sudo chown -R $user $2" "$work/out" || fail "$1 did not say to hand over $2: $(cat "$work/out")"
  ! grep -q '^cmake' "$log" || fail "$1 built although the folder is not the user's: $(cat "$log")"
}

# A build folder root made.
for script in start.sh test.sh; do
  reset
  theirs "$project/build"
  refused "$script" build
  if [ "$(id -u)" -eq 0 ]; then grep -q "another user, root" "$work/out" || fail "$script did not name root: $(cat "$work/out")"; fi
done

# test.sh builds in three more folders; and a folder of the user's with a file root wrote into it.
for folder in build-asan build-tsan; do
  reset
  own "$project/build"
  theirs "$project/$folder"
  refused test.sh "$folder"
done
reset
own "$project/build" "$project/build-clang"
theirs "$project/build/CMakeCache.txt" file
theirs "$project/build-clang/CMakeFiles"
refused test.sh "build build-clang"
grep -q "build folders build build-clang belong" "$work/out" || fail "both folders were not named: $(cat "$work/out")"

# Folders of the user's own, or none: the build goes on.
for script in start.sh test.sh; do
  reset
  [ "$script" = start.sh ] || own "$project/build" "$project/build-clang" "$project/build-asan" "$project/build-tsan"
  run "$script" || true
  grep -q '^cmake' "$log" || fail "$script did not build in the user's own folders: $(cat "$work/out")"
  ! grep -q "another user" "$work/out" || fail "$script refused the user's own folders: $(cat "$work/out")"
done
echo "start.sh and test.sh refuse build folders of another user, say whose and what to run, and build in their own"
