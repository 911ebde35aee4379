#!/usr/bin/env bash
# Installs what is missing, builds the editor with its tests (Release) and runs every test; compiles it
# all with clang++ as well (build-clang); then builds every test again with AddressSanitizer and
# UndefinedBehaviorSanitizer (build-asan) and runs them all, and the core's tests that start threads
# with ThreadSanitizer (build-tsan), failing on any sanitizer report. Every build fails on a warning.
set -euo pipefail
cd "$(dirname "$0")/.."

# Each phase says so as it starts: ninja counts from [1/…] again in each build folder, and the checks
# of the code print nothing for minutes when they find nothing.
phase_number=0
phase() {
  phase_number=$((phase_number + 1))
  printf '\n==== %d/6 %s ====\n' "$phase_number" "$*"
}

phase "Installing the Debian packages that are missing (tools/setup.sh)"
bash tools/setup.sh
# Every folder this script builds in, before anything is built.
source tools/build_folders.sh
require_own_build_folders build build-clang build-asan build-tsan || exit 1
# Release: GCC finds some faults (a use after free, overlapping copies) only when it optimises at -O3,
# and packagers build that type; the suite then runs on that code.
phase "Building everything in build/ (Release) and running every test"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLORY_TESTS=ON -DQUILLORY_WERROR=ON >/dev/null
cmake --build build
(cd build && ctest --output-on-failure -j"$(nproc)")

# Everything compiled once more with clang++, so that the code stays one both compilers (and clangd
# and clang-tidy) accept. Compiled only: the suite runs twice already.
phase "Compiling everything with clang++ in build-clang/"
cmake -S . -B build-clang -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DQUILLORY_TESTS=ON -DQUILLORY_WERROR=ON \
  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
cmake --build build-clang

# The program's own code: in the form .clang-format gives, clean of every .clang-tidy check, and with
# no unit (name.h with name.cpp) that reaches itself through its includes.
phase "Checking the code of src/: clang-format, clang-tidy and include cycles (a few minutes)"
sources=$(find src -name '*.cpp' -o -name '*.h' | sort)
clang-format --dry-run --Werror $sources
# (clang's count of the warnings it generated and the checks left off is noise here.)
find src -name '*.cpp' | sort | xargs -P"$(nproc)" -n1 clang-tidy -p build-clang --quiet 2>&1 \
  | { grep -v -E '^[0-9]+ warnings? generated\.$' || true; }
python3 tools/include_cycles.py src

# The sanitizer runs. Every report stops its process with a failure (halt_on_error, and the build's
# -fno-sanitize-recover), so the test or the build step that ran it fails; the test log is searched as
# well, for a report of a child process whose failure its parent did not check.
# run_sanitized folder pattern: runs the folder's tests; fails when one fails or the log matches.
run_sanitized() {
  local log="$1/Testing/Temporary/LastTest.log" result=0
  rm -f "$log"
  (cd "$1" && ctest --output-on-failure -j"$(nproc)") || result=$?
  if grep -E "$2" "$log" >&2; then
    echo "The sanitizers reported the faults above (full output in $log)." >&2
    result=1
  fi
  return "$result"
}
status=0

# Every test with AddressSanitizer and UndefinedBehaviorSanitizer. Leak detection stays on: the suite
# leaks nothing, Qt included, so no suppression is needed.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
phase "Building every test with AddressSanitizer and UndefinedBehaviorSanitizer in build-asan/ and running them"
cmake -S . -B build-asan -G Ninja -DQUILLORY_TESTS=ON -DQUILLORY_SANITIZE=ON -DQUILLORY_WERROR=ON \
  -DQUILLORY_BENCH=OFF >/dev/null
cmake --build build-asan
run_sanitized build-asan "runtime error:|ERROR: (Address|Leak|UndefinedBehavior)Sanitizer" || status=$?

# The core alone with ThreadSanitizer, and the core's tests that start threads: the mail, the upload,
# the server requests, the publish file and the outside locks on a database. Every access one thread
# makes to what another shares is checked; the resources are drawn by an uninstrumented generator.
# No suppression is needed.
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
phase "Building the core's tests that start threads with ThreadSanitizer in build-tsan/ and running them"
cmake -S . -B build-tsan -G Ninja -DQUILLORY_SANITIZE_THREADS=ON -DQUILLORY_WERROR=ON >/dev/null
cmake --build build-tsan
run_sanitized build-tsan "(WARNING|FATAL): ThreadSanitizer|ThreadSanitizer: CHECK failed" || status=$?
exit "$status"
