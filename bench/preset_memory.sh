#!/usr/bin/env bash
# Peak memory of shipped presets: runs `chainrun --seed 1` over a 24 MP photo
# (the astronaut scaled to 6000 x 4000) for each preset under
# `/usr/bin/time -f %M` and prints the peak resident size per megapixel
# (MiB of peak RSS / megapixels of the photo).
#
#   bench/preset_memory.sh                 the heaviest presets, at 24 MP
#   bench/preset_memory.sh NAME...         the presets of these names (file name before "@"), at 24 MP
#   bench/preset_memory.sh --all [N]       every shipped preset at 8 MP to rank them, then
#                                          the N heaviest (default 10) again at 24 MP
#   --mp 8|24                              the photo size for a run over named presets
#
# A benchmark, not a test: the figures depend on the allocator and the load.
# Builds chainrun and the built-in presets when they are missing (build/).
set -euo pipefail
cd "$(dirname "$0")/.."
build=build
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-/work} CCACHE_DIR=${CCACHE_DIR:-/work/.ccache}

heaviest=("Oil Paint Thick 1" "Painterly FAA 08" "Watercolor Frame 2" "Watercolor Painting Classic" "Glass Classic"
          "Sketch Over Photo 1" "Radial Blur Classic" "Pencil Sketch Classic" "Masked Glow" "Refraction Classic")
all=0
top=10
mp=24
names=()
while (($#)); do
  case "$1" in
    --all) all=1; if [[ "${2:-}" =~ ^[0-9]+$ ]]; then top=$2; shift; fi ;;
    --mp) mp=$2; shift ;;
    -h|--help) sed -n '2,14p' "$0"; exit 0 ;;
    *) names+=("$1") ;;
  esac
  shift
done
((${#names[@]})) || names=("${heaviest[@]}")

if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache >/dev/null
fi
cmake --build "$build" -j4 --target chainrun builtin_presets shader_folder >/dev/null
chainrun=$build/tools/chainrun
data="$build/data/Corvanta QX"
shaders=$build/shaders

# The photos: the skimage astronaut scaled up.
photos=build/bench-photos
bench/bench_photos.sh
work=$build/bench-memory
mkdir -p "$work"
photo() {  # photo WIDTH HEIGHT -> path
  local out=$work/astronaut-$1x$2.png
  if [ ! -f "$out" ]; then
    if command -v vips >/dev/null; then
      vips resize "$photos/astronaut.png" "$out" "$(echo "$1 / 512" | bc -l)" --vscale "$(echo "$2 / 512" | bc -l)"
    else
      /usr/bin/convert-im6.q16 "$photos/astronaut.png" -resize "$1x$2!" "$out"
    fi
  fi
  echo "$out"
}
photo24=$(photo 6000 4000)
photo8=$(photo 3464 2309)

# measure PICTURE MEGAPIXELS PRESET -> "MB/MP<TAB>peak MiB<TAB>seconds<TAB>status"
runs=$(mktemp -d)  # this run's own files: several runs may share the build
trap 'rm -rf "$runs"' EXIT
measure() {
  local log=$runs/time.txt status=ok
  if ! /usr/bin/time -o "$log" -f '%M %e' "$chainrun" --seed 1 --tools "$data" --shaders "$shaders" \
       "$1" "$3" "$runs/out.png" >"$runs/run.txt" 2>&1; then
    status="failed: $(tail -n 1 "$runs/run.txt")"
  fi
  read -r kb seconds < <(tail -n 1 "$log")
  awk -v kb="$kb" -v mp="$2" -v s="$seconds" -v st="$status" \
    'BEGIN { printf "%.1f\t%.0f\t%s\t%s\n", kb / 1024 / mp, kb / 1024, s, st }'
}

mapfile -d '' presets < <(find "$data" -name '*.vrx' -print0 | sort -z)
name_of() { local b; b=$(basename "$1" .vrx); echo "${b%%@*}"; }

row() { printf '%-40s %8s %10s %8s  %s\n' "$@"; }

if ((all)); then
  echo "== every shipped preset at 8 MP (3464 x 2309), heaviest first; load: $(uptime | sed 's/.*load/load/')"
  ranked=$runs/ranked.tsv
  : >"$ranked"
  for p in "${presets[@]}"; do
    IFS=$'\t' read -r permp peak s status < <(measure "$photo8" 7.998 "$p")
    printf '%s\t%s\t%s\t%s\t%s\n' "$permp" "$(name_of "$p")" "$peak" "$s" "$status" >>"$ranked"
  done
  sort -t $'\t' -k1,1gr "$ranked" -o "$ranked"
  row "preset" "MB/MP" "peak MiB" "s" "status"
  while IFS=$'\t' read -r permp name peak s status; do row "$name" "$permp" "$peak" "$s" "$status"; done <"$ranked"
  names=()
  while IFS=$'\t' read -r _ name _; do names+=("$name"); done < <(head -n "$top" "$ranked")
  mp=24
  echo
fi

if [ "$mp" = 8 ]; then picture=$photo8 megapixels=7.998; else picture=$photo24 megapixels=24; fi
echo "== at $mp MP ($(basename "$picture" .png | sed 's/astronaut-//')); load: $(uptime | sed 's/.*load/load/')"
row "preset" "MB/MP" "peak MiB" "s" "status"
for name in "${names[@]}"; do
  found=0
  for p in "${presets[@]}"; do
    [[ "$(name_of "$p")" == "$name" ]] || continue
    found=1
    IFS=$'\t' read -r permp peak s status < <(measure "$picture" "$megapixels" "$p")
    row "$(name_of "$p")" "$permp" "$peak" "$s" "$status"
  done
  ((found)) || row "$name" "-" "-" "-" "no such preset"
done
