#!/usr/bin/env bash
# `corvik page --all` over 10 schemes of 1,000 pictures each, nothing changed since the last
# run, as whole processes in turn:
#   all        corvik page --all   vs a shell loop of 10 `corvik page` runs (goal <= 1.0)
#   thumbnails corvik page --all --thumbnails, every thumbnail current,
#              vs corvik page --all (goal <= 1.2)
# The pictures (small JPEGs drawn with vips) and their thumbnails are made once and kept under
# PAGE_ALL_PICTURES (default /var/tmp/corvik-bench-page-all); the schemes are made with
# `corvik add` in a scratch folder on the same disk. Medians of REPS runs of each (default 21).
# Usage: bench/page_all.sh BENCH_BUILD_DIR
set -euo pipefail

build="$(cd "${1:?bench build directory}" && pwd)"
corvik="$build/corvik"
[ -x "$corvik" ] && [ -x "$build/corvik-thumbnailer" ] || { echo "missing $corvik or its thumbnailer (build the bench preset)" >&2; exit 1; }
command -v vips >/dev/null || { echo "missing vips (libvips-tools)" >&2; exit 1; }
reps="${REPS:-21}"
schemes=10
count=1000
store="${PAGE_ALL_PICTURES:-/var/tmp/corvik-bench-page-all}"
site="$(mktemp -d /var/tmp/corvik-page-all-XXXXXX)"
trap 'rm -rf "$site"' EXIT

# The pictures, once: $count drawn ones in drawn/, and each scheme's folder a copy of them.
mkdir -p "$store/drawn"
if [ "$(find "$store/drawn" -maxdepth 1 -name 'IMG_*.jpg' | wc -l)" -lt "$count" ]; then
  echo "drawing $count pictures in $store/drawn (once)" >&2
  seq 1 "$count" | xargs -P "$(nproc)" -I{} bash -c \
    'f=$(printf "%s/IMG_%04d.jpg" "$0" {}); [ -e "$f" ] || { vips gaussnoise "$f.v" 160 120 --mean 128 --sigma 30 --seed {} && vips cast "$f.v" "$f.part.jpg" uchar && mv "$f.part.jpg" "$f" && rm "$f.v"; }' \
    "$store/drawn"
fi
for i in $(seq 1 "$schemes"); do
  dir="$store/set$i"
  if [ "$(find "$dir" -maxdepth 1 -name 'IMG_*.jpg' 2>/dev/null | wc -l)" -lt "$count" ]; then
    mkdir -p "$dir"
    cp -p "$store/drawn"/IMG_*.jpg "$dir/"
  fi
  ln -s "$dir" "$site/set$i"
  "$corvik" -C "$site" add "Set $i" FILENAME="SET$i.HTM" PATH="set$i/" MASK='*.jpg' WIDTH=80 HEIGHT=60 \
    ACROSS=10 DOWN=100 LINKS=YES SWITCH=Create >/dev/null
done
# Every page and thumbnail made once: the timed runs find nothing changed. The box folders are
# read once more when their last change has settled (two seconds), as a cron run finds them.
"$corvik" -C "$site" page --all --thumbnails >/dev/null
sleep 2.1
"$corvik" -C "$site" page --all --thumbnails >/dev/null

# shellcheck source=bench/timing.bash
source "$(dirname "$0")/timing.bash"
one_by_one() {
  local i
  for i in $(seq 1 "$schemes"); do "$corvik" -C "$site" page --exact "Set $i" || return 1; done
}

all=() loop=() thumbed=()
for _ in $(seq "$reps"); do
  all+=("$(time_ms "$corvik" -C "$site" page --all)")
  loop+=("$(time_ms one_by_one)")
  thumbed+=("$(time_ms "$corvik" -C "$site" page --all --thumbnails)")
done
a=$(median "${all[@]}") l=$(median "${loop[@]}") t=$(median "${thumbed[@]}")
status=0
echo "$schemes schemes of $count pictures, nothing changed, medians of $reps runs in turn ($(nproc) cores)"
r=$(ratio "$a" "$l")
echo "  page --all ${a} ms, a loop of $schemes page runs ${l} ms: ratio $r   (goal <= 1.0)"
awk -v r="$r" 'BEGIN { exit !(r > 1.0) }' && { echo "RATIO ABOVE 1.0"; status=2; }
r=$(ratio "$t" "$a")
echo "  page --all --thumbnails ${t} ms, page --all ${a} ms: ratio $r   (goal <= 1.2)"
awk -v r="$r" 'BEGIN { exit !(r > 1.2) }' && { echo "RATIO ABOVE 1.2"; status=2; }
echo "  $("$corvik" -C "$site" page --all --thumbnails | tail -n 1)"
exit "$status"
