#!/usr/bin/env bash
# Fails when the shipped program carries test code: a scenario driver, the
# script runner, or the environment variables that switch them on.
# usage: no_test_code.sh <Solvendra>
set -euo pipefail
program=$1
status=0
if nm -C "$program" | grep -E 'TScenarioDriver|StartTestScript|RunEditorScenario|TScriptRunner'; then
  echo "the shipped program contains scenario code"; status=1
fi
if grep -a -o -E 'SOLVENDRA_[A-Z_]+' "$program" | sort -u | grep .; then
  echo "the shipped program reads test variables"; status=1
fi
exit $status
