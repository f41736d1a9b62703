#!/usr/bin/env bash
# The user's road under Xvfb with a fresh HOME: the program runs its scripted
# scenario (SOLVENDRA_SCENARIO=1, see app/scenario_driver.h) over a real
# photo (python3-skimage's coffee.png, or a drawn one when it cannot be had),
# saves its screenshots, pictures and observations into <folder>, and
# check_scenario checks them.
# usage: scenario.sh <Solvendra> <check_scenario> <folder> <photos folder> <fetch_photos.sh>
set -euo pipefail
program=$1 checker=$2 out=$3 photos=$4 fetch=$5
if ! command -v xvfb-run >/dev/null; then
  echo "xvfb-run is missing (scripts/deps.sh installs it)" >&2
  exit 1
fi
"$fetch" "$photos" >/dev/null 2>&1 || echo "no sample photos: a drawn photo is used" >&2
photo="$photos/coffee.png"
rm -rf "$out"
mkdir -p "$out"
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/tmp" "$home/runtime"
chmod 700 "$home/runtime"
env -u XDG_DOCUMENTS_DIR -u WAYLAND_DISPLAY -u DISPLAY \
  HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_RUNTIME_DIR="$home/runtime" TMPDIR="$home/tmp" \
  QT_QPA_PLATFORM=xcb SOLVENDRA_SCREENSHOTS="$out" SOLVENDRA_SCENARIO=1 SOLVENDRA_SCENARIO_PHOTO="$photo" \
  timeout 150 xvfb-run -a -s "-screen 0 1280x1024x24" "$program"
cat "$out/scenario.txt"
# The palette's state was saved: the search history and Last Used.
grep -q '^ComboEdit1=.*brush' "$home/Documents/Corvanta QX/Corvanta QX.ini"
grep -q '^0=.*\.vrx' "$home/Documents/Corvanta QX/Corvanta QX.ini"
"$checker" "$out"
