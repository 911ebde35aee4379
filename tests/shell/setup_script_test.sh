#!/usr/bin/env bash
# tools/setup.sh installs missing packages with apt-get as root, and through sudo as an ordinary
# user. The system's commands are replaced by stubs that log their calls: nothing is installed.
set -euo pipefail
setup="$1/tools/setup.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
stubs="$work/bin"
mkdir -p "$stubs"
cat >"$stubs/id" <<'STUB'
#!/bin/bash
[ "$1" = -u ] && echo "$STUB_UID"
STUB
# Every package is installed except clang.
cat >"$stubs/dpkg-query" <<'STUB'
#!/bin/bash
[ "${!#}" = clang ] || printf 'install ok installed'
STUB
cat >"$stubs/apt-get" <<'STUB'
#!/bin/bash
echo "apt-get $*" >>"$STUB_LOG"
echo "apt says: $1"
[ -z "${STUB_APT_FAILS:-}" ] || exit 100
STUB
cat >"$stubs/sudo" <<'STUB'
#!/bin/bash
echo "sudo $1" >>"$STUB_LOG"
exec "$@"
STUB
chmod +x "$stubs"/*
# The commands the script needs as they are; linked only after the chmod above, which would follow
# the links and change the system's own files.
for tool in grep env cat; do ln -s "$(command -v "$tool")" "$stubs/$tool"; done

fail() { echo "FAIL: $*" >&2; exit 1; }
run() { # uid, then whether sudo exists
  : >"$work/log"
  # Without sudo its stub leaves the PATH: a stub that is only not executable is still found.
  [ "$2" = yes ] || mv "$stubs/sudo" "$work/sudo"
  local status=0
  STUB_UID=$1 STUB_LOG="$work/log" PATH="$stubs" /bin/bash "$setup" >"$work/out" 2>&1 || status=$?
  [ "$2" = yes ] || mv "$work/sudo" "$stubs/sudo"
  return "$status"
}

# Root: apt-get directly.
run 0 yes || fail "as root: $(cat "$work/out")"
grep -q '^apt-get install .*clang' "$work/log" || fail "as root nothing was installed: $(cat "$work/log")"
! grep -q '^sudo' "$work/log" || fail "as root sudo was used"

# apt's progress reaches the screen: a fresh machine installs for minutes.
grep -q '^apt says: update' "$work/out" && grep -q '^apt says: install' "$work/out" \
  || fail "apt's progress was hidden: $(cat "$work/out")"

# A refused installation (sudo not allowed, apt failing) stops with what to do.
if STUB_APT_FAILS=1 run 0 yes; then fail "a failed installation went on"; fi
grep -q 'have an administrator install: clang' "$work/out" || fail "a failed installation said no more: $(cat "$work/out")"

# An ordinary user: both apt-get calls through sudo.
run 1000 yes || fail "as a user: $(cat "$work/out")"
[ "$(grep -c '^sudo env' "$work/log")" = 2 ] || fail "as a user apt-get did not go through sudo: $(cat "$work/log")"
grep -q '^apt-get install .*clang' "$work/log" || fail "as a user nothing was installed"
grep -q 'sudo may ask for your password' "$work/out" || fail "the user was not told why sudo asks"

# An ordinary user without sudo: a clear refusal, nothing run.
if run 1000 no; then fail "without sudo the script went on"; fi
grep -q 'clang' "$work/out" || fail "the missing package was not named"
grep -q 'needs root' "$work/out" || fail "the user was not told that installing needs root: $(cat "$work/out")"
[ ! -s "$work/log" ] || fail "without sudo something was run: $(cat "$work/log")"
echo "setup.sh: root, user with sudo and user without sudo behave"
