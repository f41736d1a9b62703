#!/usr/bin/env bash
# Starts the real program under Xvfb with a fresh HOME and lets it take the
# screenshots of windows_scenario (main window with and without a picture,
# the filter editor at its minimum size, the dialog host's pages, every
# button in both enabled states); check_windows checks them.
# usage: windows.sh <solvendra_scenario> <check_windows> <folder>
set -euo pipefail
program=$1 checker=$2 out=$3
source "$(dirname "${BASH_SOURCE[0]}")/fresh_home.sh"
fresh_home "$out"
in_home 150 SOLVENDRA_WINDOWS_SCENARIO="$out" "$program"
cat "$out/windows.txt"
grep -q '^done=1' "$out/windows.txt"
"$checker" "$out"
