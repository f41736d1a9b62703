#!/usr/bin/env bash
# Builds and runs every benchmark on a real photo (with --peer-table first,
# only the table against the peers: about ten minutes on eight cores; with
# --steps, only the table of every step at one worker and at all, on the
# coffee photo: about fifteen minutes). The photo comes from
# Debian's python3-skimage package (taken out of the package file, nothing
# installed); ImageMagick, libvips and G'MIC are installed as the peers the
# blur benchmarks compare against.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
peers=()
command -v convert-im6.q16 >/dev/null || command -v magick >/dev/null || peers+=(imagemagick)
[ -x /usr/bin/vips ] || peers+=(libvips-tools)
[ -x /usr/bin/gmic ] || peers+=(gmic)
if ((${#peers[@]})); then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${peers[@]}"
fi
photos=build/bench-photos
bench/bench_photos.sh
scripts/build.sh
export SOLVENDRA_BENCH_PHOTO="$PWD/$photos/astronaut.png"
# Rows "routine, side, one core [s], all cores [s], over the fastest" that the
# benchmarks set against peers append here; printed as one table at the end.
export SOLVENDRA_BENCH_TABLE="$PWD/build/bench-peers.tsv"
: > "$SOLVENDRA_BENCH_TABLE"
programs=()
for b in build/bench/bench_*; do [ "$b" = build/bench/bench_step_table ] || programs+=("$b"); done
if [ "${1:-}" = "--steps" ]; then
  shift
  echo "== bench_step_table (uptime: $(uptime))"
  SOLVENDRA_BENCH_PHOTO="$PWD/$photos/coffee.png" SOLVENDRA_STEP_TABLE="$PWD/build/bench-steps.tsv" \
    build/bench/bench_step_table "$@"
  echo "(uptime: $(uptime); rows also in build/bench-steps.tsv)"
  exit 0
fi
if [ "${1:-}" = "--peer-table" ]; then
  shift
  programs=(build/bench/bench_peer_table)
fi
for b in "${programs[@]}"; do
  echo "== $(basename "$b")"
  "$b" "$@"
done
echo
echo "== Against the peers (8 MP; work time, the peer's load and save subtracted; median of up to 5, fewer for work over a second)"
awk -F'\t' 'BEGIN { printf "%-22s %-12s %12s %12s %10s\n", "routine", "side", "1 core [s]", "all [s]", "/fastest" }
             { printf "%-22s %-12s %12s %12s %10s\n", $1, $2, $3, $4, $5 }' "$SOLVENDRA_BENCH_TABLE"
