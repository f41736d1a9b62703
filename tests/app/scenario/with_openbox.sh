#!/usr/bin/env bash
# Runs a command under the window manager openbox on the current display
# (the caller's own Xvfb): openbox starts first and the command runs once it
# manages the screen (its start-up command touches a file); afterwards
# openbox is ended by its process id, also when the command fails. The
# command's status is returned.
# usage: with_openbox.sh <command> [args...]
set -euo pipefail
if ! command -v openbox >/dev/null; then
  echo "openbox is missing (scripts/deps.sh installs it)" >&2
  exit 1
fi
ready=$(mktemp -u)
openbox --sm-disable --startup "touch $ready" &
wm=$!
trap 'kill "$wm" 2>/dev/null || true; wait "$wm" 2>/dev/null || true; rm -f "$ready"' EXIT
for _ in $(seq 600); do
  [ -e "$ready" ] && break
  if ! kill -0 "$wm" 2>/dev/null; then
    echo "openbox ended before it managed the screen" >&2
    exit 1
  fi
  sleep 0.1
done
if [ ! -e "$ready" ]; then
  echo "openbox did not manage the screen within 60 s" >&2
  exit 1
fi
status=0
"$@" || status=$?
exit "$status"
