#!/usr/bin/env bash
# Outside a desktop session (no display, no runtime folder): the editor says it needs a desktop
# session and leaves, and drawing the pictures at build time warns of nothing.
set -euo pipefail
quillory="$1" make_pictures="$2" picture_list="$3"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
bare=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_RUNTIME_DIR HOME="$work")

status=0
"${bare[@]}" "$quillory" >"$work/out" 2>&1 || status=$?
[ "$status" = 2 ] || fail "the editor without a display ended with $status: $(cat "$work/out")"
grep -q "needs a desktop session" "$work/out" || fail "the editor did not say it needs a desktop session: $(cat "$work/out")"
! grep -qi "xvfb" "$work/out" || fail "the editor advised a virtual display nobody can see: $(cat "$work/out")"

"${bare[@]}" "$make_pictures" --out "$work/pictures" --list "$picture_list" >"$work/out" 2>&1 \
  || fail "make_pictures failed: $(cat "$work/out")"
[ ! -s "$work/out" ] || fail "make_pictures printed: $(cat "$work/out")"
echo "no desktop: the editor says so, the pictures are drawn without a warning"
