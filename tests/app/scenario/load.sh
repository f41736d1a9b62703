#!/usr/bin/env bash
# The scenario tests under load: every core is kept busy by busy loops of
# this script's own (ended by their process ids when the runs end, on exit
# and on an interrupt) while the scenario tests run several times over, as
# on a shared machine running the suite with `ctest -j $(nproc)`. Prints a
# line per test and run with its result and time, then a summary per test;
# exits non-zero when a run failed.
# usage: tests/app/scenario/load.sh [-n runs] [-j parallel tests] [-b busy loops] [-d build folder] [regex]
#   -n  rounds of the tests (default 3)
#   -j  tests run at once within a round (default 1)
#   -b  busy loops (default: the number of cores)
#   -d  the build folder (default: build)
#   regex  picks tests among app.scenario.* (default: all of them)
set -euo pipefail
runs=3 parallel=1 busy=$(nproc) build=build
while getopts "n:j:b:d:" option; do
  case $option in
    n) runs=$OPTARG ;;
    j) parallel=$OPTARG ;;
    b) busy=$OPTARG ;;
    d) build=$OPTARG ;;
    *) sed -n '2,/^set /p' "$0" | sed '$d' >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
regex="^app\\.scenario\\.(${1:-.*})\$"
if [ ! -f "$build/CTestTestfile.cmake" ]; then
  echo "no tests in $build: build them first (scripts/build.sh)" >&2
  exit 2
fi

busy_pids=()
stop_busy() {
  local pid
  for pid in "${busy_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${busy_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  busy_pids=()
}
trap stop_busy EXIT
trap 'stop_busy; exit 130' INT TERM
for _ in $(seq "$busy"); do
  (while :; do :; done) &
  busy_pids+=($!)
done
echo "$busy busy loops (pids ${busy_pids[*]}); $runs rounds of the scenario tests, $parallel at a time"

log=$(mktemp)
failed=0
for round in $(seq "$runs"); do
  start=$(date +%s.%N)
  status=0
  QT_QPA_PLATFORM=offscreen ctest --test-dir "$build" -R "$regex" -j "$parallel" --output-on-failure \
    >"$log.round" 2>&1 || status=$?
  end=$(date +%s.%N)
  # ctest's lines: "1/7 Test #312: app.scenario.startup ....   Passed   9.87 sec"
  sed -nE 's/^ *[0-9]+\/[0-9]+ +Test +#[0-9]+: +(app\.scenario\.[^ ]+) .*(Passed|Failed|\*\*\*[A-Za-z]+|Timeout|Not Run)[^0-9]*([0-9.]+) sec.*$/\1 \2 \3/p' \
    "$log.round" | while read -r name result seconds; do
    result=${result#\*\*\*}
    printf 'round %d  %-28s %-8s %7.1f s\n' "$round" "$name" "$result" "$seconds"
    echo "$name $result $seconds" >>"$log"
  done
  if [ "$status" -ne 0 ]; then
    failed=1
    grep -E -A40 'Failed|\*\*\*Timeout|\*\*\*Exception' "$log.round" | tail -60 || true
  fi
  printf 'round %d took %.1f s (load average %s)\n' "$round" "$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')" "$(cut -d' ' -f1-3 /proc/loadavg)"
done
stop_busy

echo "summary: test, passed/runs, min, median, max seconds"
sort "$log" | awk '
  { n[$1]++; if ($2 == "Passed") ok[$1]++; t[$1, n[$1]] = $3 }
  END {
    for (name in n) {
      m = n[name]
      for (i = 1; i <= m; i++) v[i] = t[name, i]
      for (i = 1; i <= m; i++) for (j = i + 1; j <= m; j++) if (v[j] < v[i]) { x = v[i]; v[i] = v[j]; v[j] = x }
      printf "  %-28s %d/%d  %6.1f %6.1f %6.1f\n", name, ok[name] + 0, m, v[1], v[int((m + 1) / 2)], v[m]
    }
  }' | sort
rm -f "$log" "$log.round"
exit "$failed"
