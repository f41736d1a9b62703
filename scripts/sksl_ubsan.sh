#!/usr/bin/env bash
# Builds the SkSL front end with its GL-free tests and the fuzz harness under
# the undefined-behaviour sanitizer (float conversions out of range included)
# into build-ubsan/, apart from the main build, and runs the tests; any
# undefined behaviour ends the run with an error.
# usage: sksl_ubsan.sh [fuzz seconds]   (0 or none: the tests only)
set -euo pipefail
cd "$(dirname "$0")/.."
out=build-ubsan
mkdir -p "$out"
flags=(-std=c++20 -O1 -g -I. -fsanitize=undefined,float-cast-overflow -fno-sanitize-recover=all)
sources=(platform/sksl/*.cpp)
echo "Building the SkSL tests under UBSan ($out/)"
g++ "${flags[@]}" -DSOLVENDRA_SHADER_FOLDER="\"$PWD/resources/archive/Corvanta QX/Data/Shaders/\"" \
  "${sources[@]}" tests/platform/sksl/sksl_frontend_test.cpp -lgtest -lgtest_main -pthread -o "$out/sksl_frontend_test"
g++ "${flags[@]}" -DSOLVENDRA_FUZZ_FRONT_END_ONLY "${sources[@]}" bench/sksl_fuzz.cpp -o "$out/sksl_fuzz"
UBSAN_OPTIONS=print_stacktrace=1 "$out/sksl_frontend_test"
seconds=${1:-0}
if ((seconds > 0)); then
  UBSAN_OPTIONS=print_stacktrace=1 "$out/sksl_fuzz" --seconds "$seconds" --out "$out/fuzz"
fi
