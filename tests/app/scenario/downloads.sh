#!/usr/bin/env bash
# Runs the downloads scenario under Xvfb: two starts of the real program in
# one fresh HOME (the pack, the failed update and the gradients; then the
# update with its restart), each against its own local HTTPS server.
# usage: downloads.sh <downloads_scenario> <folder>
set -euo pipefail
scenario=$1 out=$2
source "$(dirname "${BASH_SOURCE[0]}")/fresh_home.sh"
fresh_home "$out"
for phase in pack update; do
  in_home 200 "$scenario" "$phase" "$out"
done
grep -q '^Version=99999999' "$home/Documents/Corvanta QX/Corvanta QX.ini"
test -f "$home/Documents/Corvanta QX/Textures/TP25.cfg"
