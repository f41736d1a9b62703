#!/usr/bin/env bash
# The road test under Xvfb with a fresh HOME: the scenario program drives a
# new user's first minutes with real input events (tests/app/scenario/road_driver.h)
# over a real photo (python3-skimage's coffee.png); its screenshots, the
# saved files and "road.txt" stay in <folder>. The desktop's open tool is a
# stand-in that writes its argument into <folder>/open_calls.txt. The
# program's status is the verdict.
# usage: road.sh <solvendra_scenario> <folder> <photos folder> <fetch_photos.sh>
set -euo pipefail
program=$1 out=$2 photos=$3 fetch=$4
source "$(dirname "${BASH_SOURCE[0]}")/fresh_home.sh"
if ! "$fetch" "$photos" >/dev/null 2>&1; then
  echo "the sample photos cannot be had (apt-get download python3-skimage)" >&2
  exit 1
fi
fresh_home "$out"
# The desktop's open tool, as a stand-in that writes down its argument.
mkdir -p "$home/bin"
printf '#!/bin/sh\nprintf "%%s\\n" "$*" >> "%s/open_calls.txt"\n' "$out" > "$home/bin/xdg-open"
chmod +x "$home/bin/xdg-open"
status=0
in_home 120 PATH="$home/bin:$PATH" SOLVENDRA_ROAD="$out" SOLVENDRA_ROAD_PHOTO="$photos/coffee.png" "$program" || status=$?
cat "$out/road.txt" 2>/dev/null || echo "road.txt is missing" >&2
exit "$status"
