#!/usr/bin/env bash
# Starts the real program under Xvfb with a fresh HOME, lets it save
# screenshots of its splash and of the main window with the welcome page into
# <folder>, and checks them.
# usage: startup.sh <solvendra_scenario> <check_screenshots> <folder>
set -euo pipefail
program=$1 checker=$2 out=$3
source "$(dirname "${BASH_SOURCE[0]}")/fresh_home.sh"
fresh_home "$out"
in_home 120 SOLVENDRA_SCREENSHOTS="$out" "$program"
# The first start installed the data and recorded its version.
grep -q '^Version=10060950' "$home/Documents/Corvanta QX/Corvanta QX.ini"
test -f "$home/Documents/Corvanta QX/Corvanta QX/Help/index1.html"
"$checker" "$out"
