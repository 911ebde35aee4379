#!/usr/bin/env bash
# Installs what is missing, builds the editor with its tests and runs every test; compiles it all with
# clang++ as well (build-clang); then builds every test again with AddressSanitizer and
# UndefinedBehaviorSanitizer (build-asan) and runs them all, failing on any sanitizer report.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
# Every folder this script builds in, before anything is built.
source tools/build_folders.sh
require_own_build_folders build build-clang build-asan || exit 1
cmake -S . -B build -G Ninja -DQUILLORY_TESTS=ON >/dev/null
cmake --build build
(cd build && ctest --output-on-failure -j"$(nproc)")

# Everything compiled once more with clang++, so that the code stays one both compilers (and clangd
# and clang-tidy) accept. Compiled only: the suite runs twice already.
cmake -S . -B build-clang -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DQUILLORY_TESTS=ON \
  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
cmake --build build-clang

# The program's own code: in the form .clang-format gives, clean of every .clang-tidy check, and with
# no unit (name.h with name.cpp) that reaches itself through its includes.
sources=$(find src -name '*.cpp' -o -name '*.h' | sort)
clang-format --dry-run --Werror $sources
# (clang's count of the warnings it generated and the checks left off is noise here.)
find src -name '*.cpp' | sort | xargs -P"$(nproc)" -n1 clang-tidy -p build-clang --quiet 2>&1 \
  | { grep -v -E '^[0-9]+ warnings? generated\.$' || true; }
python3 tools/include_cycles.py src

# The sanitizer run. Every report stops its process with a failure (halt_on_error, and the build's
# -fno-sanitize-recover), so the test or the build step that ran it fails; the test log is searched as
# well, for a report of a child process whose failure its parent did not check. Leak detection stays
# on: the suite leaks nothing, Qt included, so no suppression is needed.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
status=0
cmake -S . -B build-asan -G Ninja -DQUILLORY_TESTS=ON -DQUILLORY_SANITIZE=ON \
  -DQUILLORY_BENCH=OFF >/dev/null
cmake --build build-asan
log=build-asan/Testing/Temporary/LastTest.log
rm -f "$log"
(cd build-asan && ctest --output-on-failure -j"$(nproc)") || status=$?
if grep -E "runtime error:|ERROR: (Address|Leak|UndefinedBehavior)Sanitizer" "$log" >&2; then
  echo "The sanitizers reported the faults above (full output in $log)." >&2
  status=1
fi
exit "$status"
