#!/usr/bin/env bash
# Configures and builds into build/ (Release: the tests check pixels bit for
# bit, which no optimisation level changes here, and a build without debug
# information is a quarter cheaper).
# usage: build.sh [target...]   (no target: everything, tests and benchmarks too)
# Progress is one line per tenth of the work; the compiler's own lines go to
# build/build.log and are shown only when the build fails.
set -euo pipefail
cd "$(dirname "$0")/.."
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
# Configured once: afterwards the build itself configures again when a
# CMakeLists.txt or cmake/ file changed, and re-checks the source globs
# (CONFIGURE_DEPENDS) for added or removed files. A build folder without its
# build file, or configured with other options, is configured here.
options=(-G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}")
if [ ! -f build/build.ninja ] || [ "$(cat build/configure-options 2>/dev/null)" != "${options[*]}" ]; then
  echo "Configuring the build (build/)"
  cmake -S . -B build "${options[@]}" >/dev/null
  echo "${options[*]}" > build/configure-options
fi
targets=()
for t in "$@"; do targets+=(--target "$t"); done
echo "Building ${*:-everything (program, plug-in, tools, tests, benchmarks)} on $(nproc) cores"
set +e
NINJA_STATUS="[%f/%t] " cmake --build build -j "$(nproc)" "${targets[@]}" 2>&1 |
  tee build/build.log |
  awk -F'[][/]' '/^\[[0-9]+\/[0-9]+\] /{ p = int(10 * $2 / $3); if (p > last) { last = p; printf "  %d%% built\n", 10 * p; fflush() } }'
status=${PIPESTATUS[0]}
set -e
if ((status != 0)); then
  grep -E -B2 -A12 'error|FAILED' build/build.log | head -80
  echo "The build failed; its whole log is build/build.log"
  exit "$status"
fi
echo "Built"
