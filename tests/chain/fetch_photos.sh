#!/usr/bin/env bash
# Puts the sample photos of Debian's python3-skimage package into the folder
# given (taken out of the package file, nothing installed). Exit 1 when the
# package cannot be fetched (no network, no apt).
#
# Tests run in parallel and may all ask at once: one fetch runs at a time
# (a lock in the folder), and every photo appears whole (copied beside it,
# then renamed), astronaut.png last, so a photo that exists is complete.
set -euo pipefail
dest=$1
have_all() { [ -f "$dest/rocket.jpg" ] && [ -f "$dest/chelsea.png" ] && [ -f "$dest/coffee.png" ] && [ -f "$dest/astronaut.png" ]; }
have_all && exit 0
mkdir -p "$dest"
exec 9>"$dest/.fetch.lock"
flock 9
have_all && exit 0
tmp=$(mktemp -d "$dest/.fetch.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
(cd "$tmp" && apt-get download python3-skimage >/dev/null 2>&1 && dpkg -x python3-skimage_*.deb root) || exit 1
for name in rocket.jpg chelsea.png coffee.png astronaut.png; do
  cp "$tmp/root/usr/lib/python3/dist-packages/skimage/data/$name" "$tmp/$name"
  mv "$tmp/$name" "$dest/$name"
done
