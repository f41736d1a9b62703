#!/usr/bin/env bash
# The filter-submission wizard with the real program under Xvfb, driven by a
# test script, against a local SMTP server with STARTTLS: terms, details,
# summary (its screenshot is kept once another source picture was rendered),
# send; the mail arrives with its six
# attachments in order, from the configured sender with the user as
# Reply-To; the preset stays in "My Filters"; no temporary file is left.
# usage: submission.sh <solvendra_scenario> <scenario_tool> <support folder> <folder>
set -euo pipefail
program=$1 tool=$2 support=$3 out=$4
source "$(dirname "${BASH_SOURCE[0]}")/fresh_home.sh"
fresh_home "$out"
server_pid=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null || true
  rm -rf "$home"
}
trap cleanup EXIT
mkdir -p "$home/server" "$home/.config/Solvendra"

/usr/bin/python3 "$support/smtp_server.py" --dir "$home/server" &
server_pid=$!
for _ in $(seq 200); do [ -s "$home/server/port" ] && break; sleep 0.1; done
port=$(cat "$home/server/port")
cat > "$home/.config/Solvendra/services.ini" <<INI
[Mail]
Host=127.0.0.1
Port=$port
User=solvendra
Password=base64:c2VjcmV0
From=Solvendra <app@solvendra.test>
To=library@solvendra.test
CAFile=$home/server/ca.pem
Timeout=20000
INI
chmod 600 "$home/.config/Solvendra/services.ini"

cat > "$out/submission.script" <<'SCRIPT'
wait-visible Button24
click Button24
wait-hidden SettingsForm
pauses 0
step Gaussian Blur=Slider6=20,Variant=3
chain
submission
wait-visible CheckBox2
check CheckBox2
wait-enabled Button4
click Button4
wait-visible AuthorEdit
set-text AuthorEdit Zoë
set-text EmailEdit zoe@example.org
set-text SiteEdit https://zoe.example
set-text FilterNameEdit Rêve d'été
set-text Memo Warm light\n\nsecond line
click Button5
wait-enabled SendButton
click Button8
wait-visible ListBox1
click-item ListBox1 5
wait-enabled SendButton
wait-hidden AniIndicator1
wait-visible Image1
SCRIPT
cat >> "$out/submission.script" <<SCRIPT
screenshot SettingsForm $out/summary.png
answer mbYes
click SendButton
answer mbOK
wait-hidden SettingsForm
wait-file $home/server/mail/1.eml
quit 0
SCRIPT
set +e
in_home 150 SOLVENDRA_TEST_SCRIPT="$out/submission.script" "$program"
status=$?
set -e
test $status -eq 0
"$tool" uniform-not "$out/summary.png"
"$tool" size "$out/summary.png" 565 425
test -f "$home/Documents/Corvanta/My Filters/Reve d ete@Misc Effects@Zoe.vrx"
test -z "$(find "$home/tmp" -name 'submission-*')"
cp "$home/server/mail/1.eml" "$out/submission.eml"
/usr/bin/python3 - "$out/submission.eml" <<'PY'
import email, email.policy, sys
m = email.message_from_bytes(open(sys.argv[1], "rb").read(), policy=email.policy.default)
assert m["From"] == "Solvendra <app@solvendra.test>", m["From"]
assert m["Reply-To"] == "zoe@example.org", m["Reply-To"]
assert m["Subject"] == "[VRQ] Filter Submission [Rêve d'été]", m["Subject"]
parts = list(m.iter_parts())
body = parts[0].get_content()
assert "filter : Reve d ete" in body and "description : Warm light  second line" in body, body
names = [p.get_filename() for p in parts[1:]]
n = "Reve d ete@Misc Effects@Zoe"
assert names == [n + ".ini", n + ".vrx", n + ".jpg", "icon_" + n + ".jpg", "src_" + n + ".jpg", "name.txt"], names
ini = parts[1].get_payload(decode=True)
assert ini.startswith(b"\xef\xbb\xbf[Data]\nfilter=Reve d ete\n"), ini
for p in parts[3:6]:
    assert p.get_payload(decode=True)[:2] == b"\xff\xd8"
print("submission mail:", names)
PY
cmp <(/usr/bin/python3 -c "import email,sys; m=email.message_from_bytes(open(sys.argv[1],'rb').read()); sys.stdout.buffer.write(list(m.walk())[3].get_payload(decode=True))" "$out/submission.eml") \
    "$home/Documents/Corvanta/My Filters/Reve d ete@Misc Effects@Zoe.vrx"
echo "submission scenario passed"
