#!/usr/bin/env bash
# A build folder's ctest never runs a program older than the code: every test waits for the test
# that builds the folder, and a folder configured without the tests lists none that it built before.
# The build tool is a stub that logs its calls once the folder is configured: nothing is compiled.
set -euo pipefail
source_dir="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
build="$work/build"

cmake -S "$source_dir" -B "$build" -G Ninja -DQUILLORY_TESTS=ON >/dev/null
ninja=$(command -v ninja)
cat >"$work/ninja" <<STUB
#!/bin/bash
[ "\$1" = --version ] && exec "$ninja" --version
echo "\$PWD \$*" >>"$work/builds"
STUB
chmod +x "$work/ninja"
cmake -S "$source_dir" -B "$build" -DCMAKE_MAKE_PROGRAM="$work/ninja" >/dev/null

# Every test but the build itself requires the build.
(cd "$build" && ctest --show-only=json-v1) >"$work/tests.json"
/usr/bin/python3 - "$work/tests.json" <<'CHECK' || fail "tests that do not wait for the build (above)"
import json, sys
tests = json.load(open(sys.argv[1]))["tests"]
def required(test):
    return [v for p in test.get("properties", []) if p["name"] == "FIXTURES_REQUIRED" for v in p["value"]]
names = [t["name"] for t in tests]
missing = [t["name"] for t in tests if t["name"] != "build" and "build" not in required(t)]
if "build" not in names or len(names) < 2 or missing:
    print("tests:", names, "\nnot waiting for the build:", missing, file=sys.stderr)
    sys.exit(1)
CHECK

# The build test builds this folder.
: >"$work/builds"
(cd "$build" && ctest -R '^build$') >"$work/out" 2>&1 || fail "the build test failed: $(cat "$work/out")"
grep -q "^$build " "$work/builds" || fail "the build test did not build the folder: $(cat "$work/builds")"

# Configured without the tests, the folder lists none of those configured before.
cmake -S "$source_dir" -B "$build" -DQUILLORY_TESTS=OFF >/dev/null
listed=$(cd "$build" && ctest -N | sed -n 's/^Total Tests: //p')
[ "$listed" = 0 ] || fail "configured without the tests, ctest still lists $listed"
echo "ctest builds first and lists only the tests the folder is configured with"
