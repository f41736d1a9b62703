#!/usr/bin/env bash
# The windows' order under a window manager: the real program in host mode
# on a drawn picture, under openbox (with_openbox.sh) on its own Xvfb, driven
# by a test script. The filter editor must come back in front of every other
# window of the program with the input focus (by the X server's stacking
# order and focus, "wait-front") after each of: a preset picked with the
# editor shown (five times; the preset browser stays behind it, and the
# caption names each new preset), the review page's "No thanks", the
# submission wizard's Cancel, a failed send, and an error box from a preview;
# and the browser left behind it must come in front with the focus when the
# editor's Cancel closes it. Screenshots of the whole screen are kept in <folder>.
# usage: window_manager.sh <solvendra_scenario> <scenario_tool> <folder>
set -euo pipefail
program=$1 tool=$2 out=$3
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/fresh_home.sh"
fresh_home "$out"
"$tool" make-png "$home/picture.png" 640 480
# Mail goes to a port where nothing listens: the send fails.
mkdir -p "$home/.config/Solvendra"
cat > "$home/.config/Solvendra/services.ini" <<INI
[Mail]
Host=127.0.0.1
Port=9
User=solvendra
Password=base64:c2VjcmV0
From=Solvendra <app@solvendra.test>
To=library@solvendra.test
Timeout=20000
INI
chmod 600 "$home/.config/Solvendra/services.ini"

# Each pick waits for the browser in front first, as a user sees it.
pick() {
  cat <<SCRIPT
click btnToolpalette
wait-front ToolPalette
click-item EffectsBlur $1
wait-front FilterGalleryForm
wait-title FilterGalleryForm Edit the filter parameters of : {item}
wait-idle
SCRIPT
}

{
  cat <<SCRIPT
limit 30000
wait-picture
pauses 0
# The first preset shows the editor.
click btnToolpalette
wait-front ToolPalette
click EffectsBlurHeader
wait-visible EffectsBlur
click-item EffectsBlur 3
wait-front FilterGalleryForm
wait-title FilterGalleryForm Edit the filter parameters of : {item}
wait-idle
SCRIPT
  # Presets picked with the editor shown; the sixth load brings the review
  # page (the pick's lines up to its click).
  for row in 4 5 6 7; do pick "$row"; done
  echo "screenshot screen $out/after_pick.png"
  pick 8 | sed '/^wait-front FilterGalleryForm/,$d'
  cat <<SCRIPT
wait-visible Button26
screenshot screen $out/review.png
click Button26
wait-hidden SettingsForm
wait-front FilterGalleryForm
wait-title FilterGalleryForm Edit the filter parameters of : {item}
wait-idle
screenshot screen $out/after_review.png
# The submission wizard, cancelled.
click btnLibrary
wait-visible CheckBox2
screenshot screen $out/wizard.png
click btnCancel1
wait-hidden SettingsForm
wait-front FilterGalleryForm
screenshot screen $out/after_cancel.png
# A send that fails.
click btnLibrary
wait-visible CheckBox2
check CheckBox2
wait-enabled Button4
click Button4
wait-visible AuthorEdit
set-text AuthorEdit Zoe
set-text EmailEdit zoe@example.org
set-text FilterNameEdit Window Order
click Button5
wait-enabled SendButton
answer mbYes
click SendButton
answer mbOK
wait-answered
wait-hidden SettingsForm
wait-front FilterGalleryForm
screenshot screen $out/after_failed_send.png
# An error box from a preview.
wait-idle
step Texture AI=Variant=1
chain
click btn1_2
answer OK
wait-answered
wait-idle
wait-front FilterGalleryForm
screenshot screen $out/after_error_box.png
# The editor's Cancel: the browser behind it comes in front with the focus.
click btnCancel
wait-hidden FilterGalleryForm
wait-front ToolPalette
screenshot screen $out/after_editor_cancel.png
quit 0
SCRIPT
} > "$out/window_manager.script"

status=0
in_home 240 SOLVENDRA_TEST_SCRIPT="$out/window_manager.script" "$here/with_openbox.sh" "$program" "$home/picture.png" ||
  status=$?
[ "$status" -eq 0 ] || { echo "the window manager scenario failed (status $status)" >&2; exit 1; }
echo "window manager scenario passed"
