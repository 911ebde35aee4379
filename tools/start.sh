#!/usr/bin/env bash
# Installs what is missing, builds the editor and starts it, as the user who runs this script: run
# by an ordinary user, only the installation of missing packages goes through sudo (which asks for
# the password), and the editor keeps its datasets in that user's documents folder. As root (CI, a
# fresh machine) everything runs as root.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "$(id -u)" -eq 0 ] && [ -n "${SUDO_USER:-}" ] && [ "${SUDO_USER}" != root ]; then
  echo "Note: the editor runs as root and keeps its datasets in root's documents folder."
  echo "Run 'bash tools/start.sh' without sudo to work as ${SUDO_USER}."
fi
bash tools/setup.sh
if [ -e build ] && [ ! -w build ]; then
  echo "The build folder belongs to another user (made by an earlier run as root?). Hand it over with" >&2
  echo "    sudo chown -R $(id -un) build" >&2
  echo "or remove it, then run this script again." >&2
  exit 1
fi
cmake -S . -B build -G Ninja -DQUILLORY_TESTS=OFF >/dev/null
cmake --build build --target quillory
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "Built build/quillory, but there is no graphical display here (DISPLAY is not set)."
  echo "Start it on a desktop, or under a virtual display:"
  echo "    xvfb-run -a build/quillory"
  exit 2
fi
exec build/quillory
