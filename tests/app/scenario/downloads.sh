#!/usr/bin/env bash
# Runs the downloads scenario under Xvfb: two starts of the real program in
# one fresh HOME (the pack, the failed update and the gradients; then the
# update with its restart), each against its own local HTTPS server.
# usage: downloads.sh <downloads_scenario> <folder>
set -euo pipefail
scenario=$1 out=$2
if ! command -v xvfb-run >/dev/null; then
  echo "xvfb-run is missing (scripts/deps.sh installs it)" >&2
  exit 1
fi
rm -rf "$out"
mkdir -p "$out"
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/tmp" "$home/runtime"
chmod 700 "$home/runtime"
for phase in pack update; do
  env -u XDG_DOCUMENTS_DIR -u WAYLAND_DISPLAY -u DISPLAY \
    HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_RUNTIME_DIR="$home/runtime" TMPDIR="$home/tmp" \
    QT_QPA_PLATFORM=xcb \
    timeout 200 xvfb-run -a -s "-screen 0 1280x1024x24" "$scenario" "$phase" "$out"
done
grep -q '^Version=99999999' "$home/Documents/Corvanta QX/Corvanta QX.ini"
test -f "$home/Documents/Corvanta QX/Textures/TP25.cfg"
