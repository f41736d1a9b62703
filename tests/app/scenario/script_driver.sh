#!/usr/bin/env bash
# The scripted user's own failures, with the real program under Xvfb: a
# click on a button that never shows or stays disabled, an answer no window
# asks for and a wait for a file that never comes each end the program with
# status 3 within their limit, naming the script line, the command and what
# it waited for; a click holds the next line until its handler returned.
# usage: script_driver.sh <solvendra_scenario> <folder>
set -euo pipefail
program=$1 out=$2
source "$(dirname "${BASH_SOURCE[0]}")/fresh_home.sh"
fresh_home "$out"

# expect_failure <name> <message> <script lines...>: the program ends with
# status 3 and says <message> on the standard error.
expect_failure() {
  local name=$1 message=$2
  shift 2
  printf '%s\n' "$@" > "$out/$name.script"
  local status=0
  in_home 60 SOLVENDRA_TEST_SCRIPT="$out/$name.script" "$program" 2> "$out/$name.err" || status=$?
  if [ "$status" -ne 3 ] || ! grep -qF -- "$message" "$out/$name.err"; then
    echo "$name: status $status, expected 3 with \"$message\"; the standard error:" >&2
    cat "$out/$name.err" >&2
    exit 1
  fi
  echo "$name: $(grep -F -- "$message" "$out/$name.err")"
}

expect_failure missing_button \
  "line 3 (click NoSuchButton): no visible button NoSuchButton (waited 1.5 s)" \
  "wait-visible Button24" "limit 1500" "click NoSuchButton" "quit 0"
expect_failure disabled_button \
  "line 4 (click btnSavePicture): the button btnSavePicture stayed disabled (waited 1.5 s)" \
  "wait-visible Button24" "click Button24" "limit 1500" "click btnSavePicture" "quit 0"
expect_failure unanswered \
  "line 2 (answer mbNever): no modal window with an enabled button mbNever came (waited 1.5 s)" \
  "limit 1500" "answer mbNever" "quit 0"
expect_failure missing_file \
  "line 3 (wait-file $home/never): no file $home/never (waited 1.5 s)" \
  "wait-visible Button24" "limit 1500" "wait-file $home/never" "quit 0"
expect_failure unknown \
  "line 1 (frobnicate now): unknown command frobnicate" \
  "frobnicate now" "quit 0"
echo "script driver scenario passed"
