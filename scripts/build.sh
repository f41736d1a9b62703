#!/usr/bin/env bash
# Configures and builds everything into build/ (Release: the tests check
# pixels bit for bit, which no optimisation level changes here, and a build
# without debug information is a quarter cheaper).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc)"
