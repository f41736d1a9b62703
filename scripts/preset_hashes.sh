#!/usr/bin/env bash
# Runs every shipped preset over one photo with `chainrun --seed` and prints
# one line per preset, sorted by preset file: the SHA-256 of the PNG written,
# chainrun's exit status and the preset's file name. Two builds that give the
# same lines give the same pixels for every shipped preset.
#
#   scripts/preset_hashes.sh [--build DIR] [--seed N] [-j JOBS] photo > hashes.txt
#
# DIR is a configured build folder (default build/) whose chainrun, data
# folder and shaders are built; a preset that stops (a texture pack to
# download) still writes the picture as it was, which is hashed as well.
set -euo pipefail
build=build
seed=42
jobs=4
while (($#)); do
  case "$1" in
    --build) build=$2; shift ;;
    --seed) seed=$2; shift ;;
    -j) jobs=$2; shift ;;
    -h|--help) sed -n '2,11p' "$0"; exit 0 ;;
    *) break ;;
  esac
  shift
done
(($# == 1)) || { sed -n '2,11p' "$0" >&2; exit 2; }
photo=$(realpath "$1")
build=$(realpath "$build")
data="$build/data/Corvanta QX"
[ -x "$build/tools/chainrun" ] && [ -d "$data" ] || { echo "no chainrun or data folder in $build" >&2; exit 2; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

one() {  # one INDEX PRESET -> "sha256 status name"
  local png="$out/$1.png" status=0
  "$build/tools/chainrun" --seed "$seed" --tools "$data" --shaders "$build/shaders" "$photo" "$2" "$png" \
    >/dev/null 2>&1 || status=$?
  local sum=-
  [ -f "$png" ] && sum=$(sha256sum "$png" | cut -d' ' -f1)
  printf '%s %s %s\n' "$sum" "$status" "$(basename "$2")"
}
export -f one
export build seed photo data out
find "$data" -name '*.vrx' -print0 | sort -z | awk 'BEGIN { RS = "\0"; ORS = "\0" } { print NR; print }' |
  xargs -0 -n 2 -P "$jobs" bash -c 'one "$@"' _ | sort -k3
