#!/usr/bin/env bash
# The user's road under Xvfb with a fresh HOME: the program runs its scripted
# scenario (SOLVENDRA_SCENARIO=1, see tests/app/scenario/scenario_driver.h) over a real
# photo (python3-skimage's coffee.png, or a drawn one when it cannot be had),
# saves its screenshots, pictures and observations into <folder>, and
# check_scenario checks them.
# usage: scenario.sh <solvendra_scenario> <check_scenario> <folder> <photos folder> <fetch_photos.sh>
set -euo pipefail
program=$1 checker=$2 out=$3 photos=$4 fetch=$5
source "$(dirname "${BASH_SOURCE[0]}")/fresh_home.sh"
"$fetch" "$photos" >/dev/null 2>&1 || echo "no sample photos: a drawn photo is used" >&2
photo="$photos/coffee.png"
fresh_home "$out"
in_home 150 SOLVENDRA_SCREENSHOTS="$out" SOLVENDRA_SCENARIO=1 SOLVENDRA_SCENARIO_PHOTO="$photo" "$program"
cat "$out/scenario.txt"
# The palette's state was saved: the search history and Last Used.
grep -q '^ComboEdit1=.*brush' "$home/Documents/Corvanta QX/Corvanta QX.ini"
grep -q '^0=.*\.vrx' "$home/Documents/Corvanta QX/Corvanta QX.ini"
"$checker" "$out"
