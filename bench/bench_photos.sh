#!/usr/bin/env bash
# Makes sure the benchmarks' real photos are in build/bench-photos: taken out
# of Debian's python3-skimage package file (nothing installed). Run from the
# project's root.
set -euo pipefail
photos=build/bench-photos
if [ ! -f "$photos/astronaut.png" ]; then
  tmp=$(mktemp -d)
  (cd "$tmp" && apt-get download python3-skimage >/dev/null && dpkg -x python3-skimage_*.deb root)
  mkdir -p "$photos"
  cp "$tmp"/root/usr/lib/python3/dist-packages/skimage/data/{astronaut,coffee,chelsea}.png "$photos"/
  rm -rf "$tmp"
fi
