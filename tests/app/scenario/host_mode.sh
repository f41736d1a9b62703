#!/usr/bin/env bash
# Host mode and bonus packs with the real program under Xvfb, driven by a
# test script (SOLVENDRA_TEST_SCRIPT; there is no window manager and no user).
#  1. Started on a PNG: host mode, no welcome page, "Cancel" shown; a preset
#     is applied; "Validate" -> "Yes and Quit" writes the exchange file at
#     its original size, changed; exit status 0.
#  2. The plug-in's test host runs the plug-in, which starts the program on
#     its exchange file; the layer comes back with the effect applied.
#  3. A bonus pack installs; a hostile one is refused whole.
# usage: host_mode.sh <solvendra_scenario> <scenario_tool> <SolvendraTestHost> <folder>
set -euo pipefail
program=$1 tool=$2 testhost=$3 out=$4
source "$(dirname "${BASH_SOURCE[0]}")/fresh_home.sh"
fresh_home "$out"
preset="$home/Documents/Corvanta QX/Corvanta QX/Data/Tools/Effects/Haze@Photo Effects@Corvanta Team.vrx"

run() {  # run <script> <args...>: the program under Xvfb; prints its status
  local script=$1
  shift
  set +e
  in_home 150 SOLVENDRA_TEST_SCRIPT="$script" "$@"
  local status=$?
  set -e
  return $status
}

# 1. Host mode on a PNG.
exchange="$home/tmp/exchange"
mkdir -m 700 "$exchange"
"$tool" make-png "$exchange/CorvantaTmpFile000.png" 640 400
cp "$exchange/CorvantaTmpFile000.png" "$out/original.png"
cat > "$out/host.script" <<SCRIPT
wait-picture
state $out/state.txt
pauses 0
preset $preset
apply
wait-enabled btnValidPicture
screenshot BaseMainForm $out/host_main.png
answer Button1
click btnValidPicture
wait-exit
SCRIPT
run "$out/host.script" "$program" "$exchange/CorvantaTmpFile000.png"
cat "$out/state.txt"
grep -qx 'FlagFromHostMac=1' "$out/state.txt"
grep -qx 'FlagFromHost=0' "$out/state.txt"
grep -qx 'WelcomeCount=0' "$out/state.txt"
grep -qx 'CancelVisible=1' "$out/state.txt"
grep -qx 'SavWidth=640' "$out/state.txt"
"$tool" size "$exchange/CorvantaTmpFile000.png" 640 400
"$tool" changed "$out/original.png" "$exchange/CorvantaTmpFile000.png"
"$tool" uniform-not "$out/host_main.png"
cp "$exchange/CorvantaTmpFile000.png" "$out/handed_back.png"
test "$(ls -A "$exchange")" = "CorvantaTmpFile000.png"  # no temporary file left

# 1b. A picture over 3500 pixels is worked on at reduced size and handed
# back at the size the file had.
rm -f "$exchange"/*
"$tool" make-png "$exchange/CorvantaTmpFile000.png" 3720 300
cp "$exchange/CorvantaTmpFile000.png" "$out/original_large.png"
cat > "$out/large.script" <<SCRIPT
wait-picture
state $out/state_large.txt
pauses 0
step Gaussian Blur=Slider6=6,Variant=1
apply
wait-enabled btnValidPicture
answer Button1
click btnValidPicture
wait-exit
SCRIPT
run "$out/large.script" "$program" "$exchange/CorvantaTmpFile000.png"
cat "$out/state_large.txt"
grep -qx 'FlagResize=1' "$out/state_large.txt"
! grep -qx 'WorkingWidth=3720' "$out/state_large.txt"
"$tool" size "$exchange/CorvantaTmpFile000.png" 3720 300
"$tool" changed "$out/original_large.png" "$exchange/CorvantaTmpFile000.png"
rm -f "$exchange"/*

# 2. The real round trip through the plug-in.
cat > "$out/plugin.script" <<SCRIPT
wait-picture
pauses 0
preset $preset
apply
wait-enabled btnValidPicture
answer Button1
click btnValidPicture
wait-exit
SCRIPT
run "$out/plugin.script" "$testhost" --app "$program" --size 320x200 --out "$out/layer.png" | tee "$out/testhost.txt"
grep -q "result 0; the layer changed" "$out/testhost.txt"
"$tool" size "$out/layer.png" 320 200

# 3. Bonus packs.
"$tool" make-pack "$home/Good.vrxbp" good
cat > "$out/pack.script" <<SCRIPT
answer mbYes
answer mbOK
wait-exit
SCRIPT
run "$out/pack.script" "$program" "$home/Good.vrxbp"
test -f "$home/Documents/Corvanta/My Bonus Filters Packs/Pack/Glow@Light@Ann.vrx"
rm -rf "$home/Documents/Corvanta/My Bonus Filters Packs"
"$tool" make-pack "$home/Hostile.VRXBP" hostile
cat > "$out/hostile.script" <<SCRIPT
answer mbYes
wait-answered
wait-visible MessageDlg
screenshot MessageDlg $out/hostile_refused.png
answer mbOK
wait-answered
quit 0
SCRIPT
run "$out/hostile.script" "$program" "$home/Hostile.VRXBP"
test ! -e "$home/Documents/Corvanta/My Bonus Filters Packs/Pack"
test ! -e "$home/escaped.vrx" && test ! -e "$home/Documents/escaped.vrx"
echo "host mode scenario passed"
