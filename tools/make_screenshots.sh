#!/usr/bin/env bash
# Makes the README's pictures again, from the running program offscreen: the start menu and the
# editor's four pages, written to docs/screenshots/. Run it after a change to what the windows show.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target quillory_screenshots
build/tools/quillory_screenshots --out docs/screenshots
