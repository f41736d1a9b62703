#!/usr/bin/env bash
# Installs what is missing, builds the program and the plug-in (not the tests
# or benchmarks: ./test.sh builds those), and starts Solvendra.
set -euo pipefail
cd "$(dirname "$0")"
echo "Checking the Debian packages"
scripts/deps.sh
scripts/build.sh Solvendra SolvendraFilter
echo "Starting Solvendra"
exec build/app/Solvendra "$@"
