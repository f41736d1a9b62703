#!/usr/bin/env bash
# Starts the real program under Xvfb with a fresh HOME, lets it save
# screenshots of its splash and of the main window with the welcome page into
# <folder>, and checks them.
# usage: startup.sh <Solvendra> <check_screenshots> <folder>
set -euo pipefail
program=$1 checker=$2 out=$3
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
env -u XDG_DOCUMENTS_DIR -u WAYLAND_DISPLAY -u DISPLAY \
  HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_RUNTIME_DIR="$home/runtime" TMPDIR="$home/tmp" \
  QT_QPA_PLATFORM=xcb SOLVENDRA_SCREENSHOTS="$out" \
  timeout 120 xvfb-run -a -s "-screen 0 1280x1024x24" "$program"
# The first start installed the data and recorded its version.
grep -q '^Version=10060950' "$home/Documents/Corvanta QX/Corvanta QX.ini"
test -f "$home/Documents/Corvanta QX/Corvanta QX/Help/index1.html"
"$checker" "$out"
