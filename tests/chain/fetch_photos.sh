#!/usr/bin/env bash
# Puts the sample photos of Debian's python3-skimage package into the folder
# given (taken out of the package file, nothing installed). Exit 1 when the
# package cannot be fetched (no network, no apt).
set -euo pipefail
dest=$1
[ -f "$dest/astronaut.png" ] && exit 0
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
(cd "$tmp" && apt-get download python3-skimage >/dev/null 2>&1 && dpkg -x python3-skimage_*.deb root) || exit 1
mkdir -p "$dest"
cp "$tmp"/root/usr/lib/python3/dist-packages/skimage/data/{astronaut,coffee,chelsea}.png "$dest"/
