# Sourced by the scenario scripts (bash, set -euo pipefail). Contract:
#   fresh_home <folder>  stops when xvfb-run is missing; empties <folder> (the
#                        caller's $out) and makes a fresh HOME in $home with
#                        tmp/ and runtime/ (mode 700), removed on exit (a
#                        caller that traps EXIT itself removes $home there).
#   in_home <seconds> [NAME=value...] <command> [args...]
#                        runs the command under Xvfb (1280x1024x24, xcb) with
#                        that HOME, its config, runtime and temporary folders,
#                        no documents folder, display or Wayland of the
#                        caller's, and the given variables; killed after
#                        <seconds>; its status is returned.

fresh_home() {
  if ! command -v xvfb-run >/dev/null; then
    echo "xvfb-run is missing (scripts/deps.sh installs it)" >&2
    exit 1
  fi
  rm -rf "$1"
  mkdir -p "$1"
  home=$(mktemp -d)
  trap 'rm -rf "$home"' EXIT
  mkdir -p "$home/tmp" "$home/runtime"
  chmod 700 "$home/runtime"
}

in_home() {
  local seconds=$1
  shift
  local vars=()
  while [ $# -gt 0 ] && [[ $1 == [A-Z_]*=* ]]; do
    vars+=("$1")
    shift
  done
  env -u XDG_DOCUMENTS_DIR -u WAYLAND_DISPLAY -u DISPLAY \
    HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_RUNTIME_DIR="$home/runtime" TMPDIR="$home/tmp" \
    QT_QPA_PLATFORM=xcb "${vars[@]}" \
    timeout "$seconds" xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
}
