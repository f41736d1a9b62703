#!/usr/bin/env bash
# Runs every shipped preset over one photo with `chainrun --seed` and prints
# one line per preset, sorted by its path: the SHA-256 of the PNG written
# ("-" when none was), chainrun's exit status, and the preset's path below the
# preset folder. Two builds that print the same lines draw the same pixels for
# every shipped preset:
#
#   diff <(scripts/preset_hashes.sh -b ../other/build) <(scripts/preset_hashes.sh)
#
# usage: preset_hashes.sh [-b BUILD] [-p PRESETS] [-s SEED] [-j JOBS] [photo]
#   -b  the build folder whose chainrun, data folder and shaders are used (build)
#   -p  the folder of the presets (BUILD's "data/Corvanta QX/Data/Tools"); give
#       the same folder to both builds to compare the engines alone
#   -s  the seed of the random generators (42)
#   -j  runs at a time (the number of cores)
#   photo  the picture (coffee.png of Debian's python3-skimage, fetched into
#          BUILD/test-photos)
# The presets that need downloaded textures find none and stop (status 1; the
# PNG holds the picture as the run left it), alike in both builds.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build presets="" seed=42 jobs=$(nproc)
while getopts "b:p:s:j:" option; do
  case $option in
    b) build=$OPTARG ;;
    p) presets=$OPTARG ;;
    s) seed=$OPTARG ;;
    j) jobs=$OPTARG ;;
    *) sed -n '/^# usage/,/^# photo/p' "$0" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
build=$(realpath "$build")
data="$build/data/Corvanta QX"
presets=$(realpath "${presets:-$data/Data/Tools}")
chainrun="$build/tools/chainrun"
[ -x "$chainrun" ] || { echo "no $chainrun: build it first" >&2; exit 2; }
[ -d "$presets" ] || { echo "no preset folder $presets" >&2; exit 2; }
if [ $# -ge 1 ]; then
  photo=$(realpath "$1")
else
  tests/chain/fetch_photos.sh "$build/test-photos" || { echo "cannot fetch the sample photos" >&2; exit 2; }
  photo="$build/test-photos/coffee.png"
fi

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
# One line per preset, written by the run itself: hash, status, path.
run_one() {
  local preset=$1 png status=0 hash=-
  png="$out/$(printf '%s' "$preset" | sha256sum | cut -c1-16).png"
  "$chainrun" --seed "$seed" --tools "$data" --shaders "$build/shaders" "$photo" "$presets/$preset" "$png" \
    >/dev/null 2>&1 || status=$?
  [ -f "$png" ] && hash=$(sha256sum "$png" | cut -d' ' -f1)
  rm -f "$png"
  printf '%s %s %s\n' "$hash" "$status" "$preset"
}
export -f run_one
export chainrun seed data build photo presets out
(cd "$presets" && find . -type f -name '*.vrx' -printf '%P\0') |
  xargs -0 -n 1 -P "$jobs" bash -c 'run_one "$1"' _ | LC_ALL=C sort -k 3
