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
source tools/build_folders.sh
require_own_build_folders build || exit 1
# The folder keeps the options it has (the tests on, unless someone turned them off): only the editor
# is built here, and ctest builds the rest before it runs a test.
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target quillory
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  cat <<EOT
Built build/quillory, but it cannot start here: the editor is a desktop program and needs a desktop
session, and this terminal has none (DISPLAY and WAYLAND_DISPLAY are not set). Log in to the desktop,
open a terminal there and run, in $(pwd):
    bash tools/start.sh
EOT
  exit 2
fi
if [ -n "${XDG_RUNTIME_DIR:-}" ]; then
  exec build/quillory
fi
# No runtime folder of a session (sudo, ssh -X): Qt would warn and make one in /tmp. The editor gets
# a private one for this run instead (mktemp makes it for this user alone).
XDG_RUNTIME_DIR=$(mktemp -d)
export XDG_RUNTIME_DIR
trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
status=0
build/quillory || status=$?
exit "$status"
