#!/usr/bin/env bash
# The thumbnail engine against its baselines, alternating in the same run, on 200 camera-like
# 4000x3000 JPEGs (3-5 MB each; made once and kept under THUMB_PICTURES), for the box 80x60
# (thumbnails of 160x120):
#   fresh run   vs  vipsthumbnail by xargs on every core, the same size, crop and quality (goal <= 0.8)
#               and djpeg -scale 1/8 by xargs on every core (decoding alone: the floor)
#   per picture vs  llgal and igal2 on 40 of the pictures (goal: at least 30 times faster)
#   re-run on the unchanged folder (every thumbnail current)
#   corvik page --thumbnails re-run vs the plain corvik page of the same scheme (goal <= 1.3)
#   peak memory: the largest process's RSS and the PSS of the whole tree, sampled (goal <= 300 MB)
# Usage: bench/thumbnails.sh BENCH_BUILD_DIR   (REPS: runs of each, default 5)
set -euo pipefail

build="$(cd "${1:?bench build directory}" && pwd)"
reps="${REPS:-5}"
tool="$build/bench/bench_thumbnails_tool"
worker="$build/corvik-thumbnailer"
corvik="$build/corvik"
here="$(cd "$(dirname "$0")/.." && pwd)"
[ -x "$tool" ] && [ -x "$worker" ] || { echo "missing $tool or $worker (configure with -DCORVIK_BENCH=ON and build)" >&2; exit 1; }
for program in vips vipsthumbnail djpeg llgal igal2 /usr/bin/time; do
  command -v "$program" >/dev/null || { echo "missing $program (make bench installs it)" >&2; exit 1; }
done
export CORVIK_THUMBNAILER="$worker"
cores=$(nproc)
pictures="${THUMB_PICTURES:-/var/tmp/corvik-bench-pictures}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

source "$here/bench/camera_pictures.bash"
camera_pictures "$pictures" 200
mkdir -p "$work/few-llgal" "$work/few-igal2"
ls "$pictures"/IMG_*.jpg | head -40 | xargs -I{} cp {} "$work/few-llgal/"
cp "$work/few-llgal"/*.jpg "$work/few-igal2/"

now_ms() { echo "${EPOCHREALTIME/./}" | awk '{ printf "%.1f", $1 / 1000 }'; }
time_ms() {
  local t0 t1
  t0=$EPOCHREALTIME
  "$@" >/dev/null 2>&1
  t1=$EPOCHREALTIME
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.1f", (b - a) * 1000 }'
}
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }

ours_fresh() { "$tool" --fresh "$pictures" 80 60; }
ours_again() { "$tool" "$pictures" 80 60; }
vipsthumbnail_all() {
  mkdir -p "$work/vt"
  (cd "$pictures" && ls IMG_*.jpg | VIPS_CONCURRENCY=1 xargs -P "$cores" -n 14 vipsthumbnail --size 160x120 \
    --smartcrop attention -o "$work/vt/%s.jpg[strip,Q=85]")
}
djpeg_all() { (cd "$pictures" && ls IMG_*.jpg | xargs -P "$cores" -I{} djpeg -scale 1/8 -outfile /dev/null {}); }
# Each once, on a folder of its own that nothing was made in yet.
llgal_few() { llgal -d "$work/few-llgal"; }
igal2_few() { igal2 -d "$work/few-igal2"; }

fresh=() vt=() dj=() again=()
ours_fresh >/dev/null  # warm the cache and the folder
for _ in $(seq "$reps"); do
  fresh+=("$(time_ms ours_fresh)")
  vt+=("$(time_ms vipsthumbnail_all)")
  dj+=("$(time_ms djpeg_all)")
  again+=("$(time_ms ours_again)")
done
ll=("$(time_ms llgal_few)") ig=("$(time_ms igal2_few)")

f=$(median "${fresh[@]}") v=$(median "${vt[@]}") d=$(median "${dj[@]}") a=$(median "${again[@]}")
echo "200 pictures 4000x3000, box 80x60, $cores cores; medians of $reps runs, alternating"
echo "  ours, fresh       ${f} ms   $("$tool" --fresh "$pictures" 80 60)"
echo "  vipsthumbnail     ${v} ms   ratio ours/vipsthumbnail $(ratio "$f" "$v")   (goal <= 0.8)"
echo "  djpeg -scale 1/8  ${d} ms   ratio ours/djpeg $(ratio "$f" "$d")   (the floor)"
echo "  ours, re-run      ${a} ms   (every thumbnail current)"
per=$(awk -v f="$f" 'BEGIN { printf "%.2f", f / 200 }')
llp=$(awk -v t="$ll" 'BEGIN { printf "%.1f", t / 40 }')
igp=$(awk -v t="$ig" 'BEGIN { printf "%.1f", t / 40 }')
echo "  per picture: ours ${per} ms, llgal ${llp} ms ($(ratio "$llp" "$per") x), igal2 ${igp} ms ($(ratio "$igp" "$per") x)   (goal >= 30 x)"

# Peak memory of a fresh run: GNU time's figure is the largest single process's RSS; the PSS
# of the tool and its workers together is sampled while it runs.
rm -rf "$pictures/CRVTHUMB"
/usr/bin/time -f '%M' -o "$work/rss" "$tool" "$pictures" 80 60 >/dev/null &
runner=$!
peak_pss=0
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
rss=$(cat "$work/rss")
echo "  peak memory: largest process RSS $((rss / 1024)) MB, tree PSS $((peak_pss / 1024)) MB   (goal <= 300 MB)"

# The command a user runs: the whole process of `corvik page --thumbnails` on the unchanged
# folder (every thumbnail current) against the plain `corvik page` of the same scheme, in turn.
site="$work/site"
mkdir -p "$site"
"$here/scripts/seed-records" "$corvik" camera "$site" >/dev/null
ln -s "$pictures" "$site/pics"
"$corvik" -C "$site" page "Camera Roll" --thumbnails >/dev/null
plain=() thumbed=()
for _ in $(seq "$((reps * 4))"); do
  plain+=("$(time_ms "$corvik" -C "$site" page "Camera Roll")")
  thumbed+=("$(time_ms "$corvik" -C "$site" page "Camera Roll" --thumbnails)")
done
p=$(median "${plain[@]}") t=$(median "${thumbed[@]}")
echo "  corvik page ${p} ms, page --thumbnails re-run ${t} ms: ratio $(ratio "$t" "$p")   (goal <= 1.3)"
echo "  $("$corvik" -C "$site" page "Camera Roll" --thumbnails | tail -n 1)"
