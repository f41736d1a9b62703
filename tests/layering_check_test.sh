#!/usr/bin/env bash
# The layering check against the faults it is there for: it passes on a copy
# of the sources, and each probe line added to a window file (the wiring
# probe: to the program block) makes it fail, naming that line.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT
mkdir "$copy/tests"
cp -r "$root"/{platform,pixel,filters,chain,app} "$copy"/
cp "$root/tests/layering_check.sh" "$copy/tests/"
check=$copy/tests/layering_check.sh
if ! out=$("$check" 2>&1); then
  echo "the check fails on the sources as they are:"; echo "$out"; exit 1
fi
status=0
probe() {  # probe FILE LINE
  local file=$copy/$1
  cp "$file" "$copy/kept"
  printf '%s\n' "$2" >>"$file"
  if out=$("$check" 2>&1); then
    echo "not caught in $1: $2"; status=1
  elif ! grep -qF -- "$2" <<<"$out"; then
    echo "caught without naming the line ($1: $2):"; echo "$out"; status=1
  fi
  mv "$copy/kept" "$file"
}
probe app/editor/filter_gallery_form.cpp 'pixel::FDest.reset();'
probe app/main_window/base_main_form.cpp 'chain::CodeTPack = "x";'
probe app/browser/tool_palette.cpp 'pixel::Rnd::RandSeed = 1;'
probe app/dialogs/settings_form.cpp 'Engine->Chain.Host.ExeFilter = nullptr;'
probe app/program/program.cpp 'main_->PanelStatut->setVisible(true);'
exit $status
