#!/usr/bin/env bash
# Installs every Debian package the build, the editor and the tests need.
# Idempotent: quiet and quick when everything is present; otherwise apt's progress shows.
set -euo pipefail

packages=(
  build-essential clang clang-format clang-tidy cmake ninja-build pkg-config
  qt6-base-dev libgl-dev
  libsqlitecpp-dev libsqlite3-dev sqlite3
  libcurl4-openssl-dev libssh2-1-dev libssl-dev rapidjson-dev ca-certificates
  libgtest-dev libgmock-dev
  python3 python3-aiosmtpd python3-asyncssh python3-cryptography openssl
  fonts-dejavu-core
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  # As root (CI, a fresh machine) apt-get runs as is; an ordinary user installs through sudo, which
  # asks for the user's password. Nothing else in the build needs root.
  as_root=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
      echo "Missing packages: ${missing[*]}" >&2
      echo "Installing them needs root: run this script as root, or install them with apt-get." >&2
      exit 1
    fi
    echo "Installing the missing packages needs administrator rights; sudo may ask for your password."
    as_root=(sudo)
  fi
  # apt's own progress shows: on a fresh machine the download and installation take minutes.
  echo "Installing ${#missing[@]} missing packages: ${missing[*]}"
  if ! "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update \
    || ! "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
      "${missing[@]}"; then
    echo "The packages could not be installed (see apt's or sudo's message above). Installing them needs" >&2
    echo "root: run this script as root, or have an administrator install: ${missing[*]}" >&2
    exit 1
  fi
  echo "The missing packages are installed."
fi
