#!/usr/bin/env bash
# The thumbnail engine against its floors, each set alternating with its baselines in the same
# run, for the box 80x60 (thumbnails of 160x120). Pictures are made once and kept under
# THUMB_PICTURES (default /var/tmp/corvik-bench-pictures):
#   camera  200 camera-like 4000x3000 JPEGs (3-5 MB)
#           vs vipsthumbnail at its best (goal <= 0.7) and djpeg -scale 1/8 on every core (<= 1.1)
#   small   2,000 JPEGs of 1600x1200
#           vs a batch decode at the DCT scale the thumbnail takes, 14 files a process (<= 1.5)
#   png     200 PNGs of 2000x1500
#           vs a libpng decode of every row, 14 files a process (<= 1.25); tree PSS (<= 300 MB)
#   p3      200 camera-like JPEGs with a Display P3 profile
#           vs vipsthumbnail --export-profile srgb at its best (<= 0.9)
#   re-run  corvik page --thumbnails on the unchanged folder vs the plain corvik page of the
#           same scheme, at 200 pictures (<= 1.2) and at 2,000 (<= 1.5)
# and the peak memory of each set: the largest process's RSS and the PSS of the whole tree.
# Usage: bench/thumbnails.sh BENCH_BUILD_DIR [SET...]   (REPS: runs of each, default 5)
set -euo pipefail

build="$(cd "${1:?bench build directory}" && pwd)"
shift
[ $# -gt 0 ] && sets=("$@") || sets=(camera small png p3 rerun)
reps="${REPS:-5}"
tool="$build/bench/bench_thumbnails_tool"
decode="$build/bench/bench_decode_tool"
worker="$build/corvik-thumbnailer"
corvik="$build/corvik"
[ -x "$tool" ] && [ -x "$worker" ] && [ -x "$decode" ] ||
  { echo "missing $tool, $decode or $worker (configure with -DCORVIK_BENCH=ON and build)" >&2; exit 1; }
for program in vips vipsthumbnail djpeg /usr/bin/time; do
  command -v "$program" >/dev/null || { echo "missing $program (make bench installs it)" >&2; exit 1; }
done
export CORVIK_THUMBNAILER="$worker"
cores=$(nproc)
store="${THUMB_PICTURES:-/var/tmp/corvik-bench-pictures}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# make_picture DIR I W H FORMAT [PROFILE]: a gradient with grain (no two alike) at a camera's
# quality, saved as DIR/IMG_<I>.<FORMAT>, with an ICC profile converted into when given.
make_picture() {
  local dir=$1 i=$2 w=$3 h=$4 format=$5 profile=${6:-} tmp name
  tmp="$(mktemp -d)"
  name="$(printf 'IMG_%04d' "$i").$format"
  vips gaussnoise "$tmp/n.v" "$w" "$h" --sigma $((6 + i % 3)) --mean 0 --seed "$i"
  vips xyz "$tmp/xy.v" "$w" "$h"
  vips extract_band "$tmp/xy.v" "$tmp/x.v" 0
  vips extract_band "$tmp/xy.v" "$tmp/y.v" 1
  vips linear "$tmp/x.v" "$tmp/r.v" "$(awk -v w="$w" 'BEGIN { print 120 / w }')" $((20 + i % 50))
  vips linear "$tmp/y.v" "$tmp/g.v" "$(awk -v h="$h" 'BEGIN { print 150 / h }')" 30
  vips bandjoin "$tmp/r.v $tmp/g.v $tmp/r.v" "$tmp/c.v"
  vips add "$tmp/c.v" "$tmp/n.v" "$tmp/d.v"
  vips cast "$tmp/d.v" "$tmp/e.v" uchar
  vips copy "$tmp/e.v" "$tmp/s.v" --interpretation srgb
  if [ -n "$profile" ]; then
    vips icc_transform "$tmp/s.v" "$tmp/p.v" "$profile" --input-profile srgb
    mv "$tmp/p.v" "$tmp/s.v"
  fi
  case "$format" in
    jpg) vips jpegsave "$tmp/s.v" "$dir/.part-$name" --Q 92 ;;
    png) vips pngsave "$tmp/s.v" "$dir/.part-$name" ;;
  esac
  mv "$dir/.part-$name" "$dir/$name"
  rm -rf "$tmp"
}
export -f make_picture

# pictures SET COUNT W H FORMAT [PROFILE]: the folder of SET, its pictures made once.
pictures() {
  local dir="$store/$1" count=$2 f
  mkdir -p "$dir"
  # A picture of a profiled set that carries no profile (made before the profile reached the
  # set) is made again; a JPEG's profile is in an APP2 segment near its start.
  if [ -n "${6:-}" ]; then
    for f in "$dir"/IMG_*."$5"; do
      if [ -e "$f" ] && [ "$(head -c 65536 "$f" | grep -ac ICC_PROFILE)" = 0 ]; then rm -f "$f"; fi
    done
  fi
  if [ "$(find "$dir" -maxdepth 1 -name "IMG_*.$5" | wc -l)" -lt "$count" ]; then
    echo "making $count pictures in $dir (once)" >&2
    seq 1 "$count" | xargs -P "$cores" -I{} bash -c \
      "f=\$(printf '$dir/IMG_%04d.$5' {}); [ -e \"\$f\" ] || make_picture '$dir' {} $3 $4 $5 ${6:-}"
  fi
  echo "$dir"
}

# shellcheck source=bench/timing.bash
source "$(dirname "$0")/timing.bash"
least() { printf '%s\n' "$@" | sort -g | head -n 1; }

# peak COMMAND...: "largest RSS MB, tree PSS MB" of a run, the tree's PSS sampled as it goes.
peak() {
  /usr/bin/time -f '%M' -o "$work/rss" "$@" >/dev/null &
  local runner=$! peak_pss=0 pids total p kib
  while kill -0 "$runner" 2>/dev/null; do
    pids="$(pgrep -P "$runner" || true)"
    for p in $pids; do pids="$pids $(pgrep -P "$p" || true)"; done
    total=0
    for p in $pids; do
      kib=$(awk '/^Pss:/ { print $2 }' "/proc/$p/smaps_rollup" 2>/dev/null || echo 0)
      total=$((total + ${kib:-0}))
    done
    [ "$total" -gt "$peak_pss" ] && peak_pss=$total
    sleep 0.02
  done
  wait "$runner"
  echo "largest process RSS $(($(cat "$work/rss") / 1024)) MB, tree PSS $((peak_pss / 1024)) MB"
}

# vipsthumbnail of every picture of DIR into $work/vt at 160x120 as the engine makes them, in
# batches of BATCH files a process on every core; EXTRA options after.
vipsthumbnail_all() {
  local dir=$1 batch=$2
  shift 2
  rm -rf "$work/vt" && mkdir -p "$work/vt"
  (cd "$dir" && ls IMG_* | VIPS_CONCURRENCY=1 xargs -P "$cores" -n "$batch" vipsthumbnail --size 160x120 \
    --smartcrop attention "$@" -o "$work/vt/%s.jpg[strip,Q=85]")
}
djpeg_all() { (cd "$1" && ls IMG_*.jpg | xargs -P "$cores" -I{} djpeg -scale "1/$2" -outfile /dev/null {}); }
decode_all() { (cd "$1" && ls IMG_* | xargs -P "$cores" -n 14 "$decode" "${@:2}"); }
ours() { "$tool" --fresh "$1" 80 60; }

# compare NAME DIR GOAL BASELINE_LABEL BASELINE...: ours fresh against one or more baselines
# (each a function call in a string), alternating; the baseline's figure is the best median.
compare() {
  local name=$1 dir=$2
  shift 2
  local -a labels=() goals=() calls=()
  while [ $# -gt 0 ]; do labels+=("$1"); goals+=("$2"); calls+=("$3"); shift 3; done
  local -a fresh=()
  declare -A times=()
  ours "$dir" >/dev/null  # warm the cache
  local i j
  for ((i = 0; i < reps; i++)); do
    fresh+=("$(time_ms ours "$dir")")
    for j in "${!calls[@]}"; do times[$j]+="$(time_ms ${calls[$j]}) "; done
  done
  local f
  f=$(median "${fresh[@]}")
  echo "$name: $(ls "$dir" | grep -c '^IMG_') pictures, $cores cores, medians of $reps runs in turn"
  echo "  ours, fresh   ${f} ms   $(ours "$dir")"
  for j in "${!calls[@]}"; do
    # shellcheck disable=SC2086
    local b
    b=$(median ${times[$j]})
    [ -n "${best[${labels[$j]}]:-}" ] && b=$(least "$b" "${best[${labels[$j]}]}")
    best[${labels[$j]}]=$b
    echo "  ${labels[$j]}  ${b} ms   ratio $(ratio "$f" "$b")   (goal <= ${goals[$j]})"
  done
  echo "  peak memory: $(peak "$tool" --fresh "$dir" 80 60)"
}
declare -A best=()

for set in "${sets[@]}"; do
  case "$set" in
    camera)
      dir=$(pictures camera 200 4000 3000 jpg)
      compare camera "$dir" \
        "vipsthumbnail, 14 a process" 0.7 "vipsthumbnail_all $dir 14" \
        "vipsthumbnail, 1 a process " 0.7 "vipsthumbnail_all $dir 1" \
        "djpeg -scale 1/8           " 1.1 "djpeg_all $dir 8"
      ;;
    small)
      dir=$(pictures small 2000 1600 1200 jpg)
      compare small "$dir" "libjpeg at 1/4, 14 a process" 1.5 "decode_all $dir jpeg 4"
      ;;
    png)
      dir=$(pictures png 200 2000 1500 png)
      compare png "$dir" "libpng, every row, 14 a process" 1.25 "decode_all $dir png"
      ;;
    p3)
      # Not "p3": bench/thumbnailer.sh keeps 50 pictures of its own there.
      dir=$(pictures display-p3 200 4000 3000 jpg p3)
      compare p3 "$dir" \
        "vipsthumbnail --export-profile srgb, 14 a process" 0.9 "vipsthumbnail_all $dir 14 --export-profile srgb" \
        "vipsthumbnail --export-profile srgb, 1 a process " 0.9 "vipsthumbnail_all $dir 1 --export-profile srgb"
      ;;
    rerun)
      # The command a user runs, as whole processes in turn: `corvik page --thumbnails` on the
      # unchanged folder (every thumbnail current) against the plain `corvik page`. A box folder
      # is read again by the first run after its last change has settled (two seconds), which
      # records its stamp; the runs timed then find it as a cron run does. That first run is
      # timed and shown apart.
      for count in 200 2000; do
        if [ "$count" = 200 ]; then dir=$(pictures camera 200 4000 3000 jpg); goal=1.2
        else dir=$(pictures small 2000 1600 1200 jpg); goal=1.5; fi
        site="$work/site-$count"
        mkdir -p "$site"
        "$corvik" -C "$site" add "Camera Roll" FILENAME=CAMERA.HTM PATH=pics/ MASK='*.jpg' WIDTH=80 HEIGHT=60 \
          ACROSS=10 DOWN=200 LINKS=YES SWITCH=Create >/dev/null
        ln -s "$dir" "$site/pics"
        "$corvik" -C "$site" page "Camera Roll" --thumbnails >/dev/null
        sleep 2.1
        settling=$(time_ms "$corvik" -C "$site" page "Camera Roll" --thumbnails)
        plain=() thumbed=()
        for _ in $(seq "$((reps * 4))"); do
          plain+=("$(time_ms "$corvik" -C "$site" page "Camera Roll")")
          thumbed+=("$(time_ms "$corvik" -C "$site" page "Camera Roll" --thumbnails)")
        done
        p=$(median "${plain[@]}") t=$(median "${thumbed[@]}")
        echo "re-run at $count pictures: corvik page ${p} ms, page --thumbnails ${t} ms: ratio $(ratio "$t" "$p")   (goal <= $goal)"
        echo "  the first re-run once the store had settled (it reads the box folder): ${settling} ms"
        echo "  $("$corvik" -C "$site" page "Camera Roll" --thumbnails | tail -n 1)"
      done
      ;;
    *) echo "unknown set $set (camera small png p3 rerun)" >&2; exit 2 ;;
  esac
done
