# shellcheck shell=bash
# Sourced by start.sh and test.sh, from the project folder.

# Returns 0 when this user can change every one of the given build folders that exists, all the way
# down. Otherwise says which folder belongs to whom and what to run, and returns 1: a run as root (sudo
# bash tools/start.sh) leaves its folders root's, and the build would fail on them with CMake's own
# errors.
require_own_build_folders() {
  local theirs=() owners=() folder blocked owner
  for folder in "$@"; do
    [ -e "$folder" ] || continue
    # The first file or folder in it that this user may not write (the folder itself is looked at first).
    blocked=$(find "$folder" ! -writable -print -quit 2>/dev/null || true)
    [ -n "$blocked" ] || continue
    theirs+=("$folder")
    owner=$(stat -c %U "$blocked" 2>/dev/null || true)
    if [ -n "$owner" ] && [ "$owner" != "$(id -un)" ]; then
      owners+=("$owner")
    fi
  done
  [ ${#theirs[@]} -gt 0 ] || return 0
  local names="${theirs[*]}" whose=""
  if [ ${#owners[@]} -gt 0 ]; then
    whose=", $(printf '%s\n' "${owners[@]}" | sort -u | paste -sd/ -)"
  fi
  if [ ${#theirs[@]} -eq 1 ]; then
    echo "The build folder $names belongs to another user$whose (made by an earlier run as root?). Hand it over with" >&2
    echo "    sudo chown -R $(id -un) $names" >&2
    echo "or remove it, then run this script again." >&2
  else
    echo "The build folders $names belong to another user$whose (made by an earlier run as root?). Hand them over with" >&2
    echo "    sudo chown -R $(id -un) $names" >&2
    echo "or remove them, then run this script again." >&2
  fi
  return 1
}
