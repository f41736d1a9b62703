#!/usr/bin/env bash
# Starts the real program under Xvfb with a fresh HOME and lets it walk
# through the filter editor (SOLVENDRA_EDITOR_SCENARIO): preview, slider,
# pan and zoom, colour pick, "Apply" with the main window filling in,
# "Validate", a category click, a shader chosen with the mouse, and a close
# during an apply run. Then checks
# its log and screenshots.
# usage: editor.sh <solvendra_scenario> <check_editor_scenario> <folder>
set -euo pipefail
program=$1 checker=$2 out=$3
source "$(dirname "${BASH_SOURCE[0]}")/fresh_home.sh"
fresh_home "$out"
env -u XDG_DOCUMENTS_DIR -u WAYLAND_DISPLAY -u DISPLAY -u SOLVENDRA_SCREENSHOTS \
  HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_RUNTIME_DIR="$home/runtime" TMPDIR="$home/tmp" \
  QT_QPA_PLATFORM=xcb SOLVENDRA_EDITOR_SCENARIO="$out" \
  timeout 150 xvfb-run -a -s "-screen 0 1600x1200x24" "$program"
"$checker" "$out"
