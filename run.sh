#!/usr/bin/env bash
# Installs what is missing, builds, and starts Solvendra.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
scripts/build.sh
exec build/app/Solvendra "$@"
