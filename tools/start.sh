#!/usr/bin/env bash
# Installs what is missing, builds the editor and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake -S . -B build -G Ninja -DQUILLORY_TESTS=OFF >/dev/null
cmake --build build --target quillory
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "Built build/quillory, but there is no graphical display here (DISPLAY is not set)."
  echo "Start it on a desktop, or under a virtual display:"
  echo "    xvfb-run -a build/quillory"
  exit 2
fi
exec build/quillory
