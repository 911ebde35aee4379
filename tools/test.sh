#!/usr/bin/env bash
# Installs what is missing, builds the editor with its tests and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake -S . -B build -G Ninja -DQUILLORY_TESTS=ON >/dev/null
cmake --build build
cd build
ctest --output-on-failure -j"$(nproc)"
