#!/usr/bin/env bash
# The worker alone, driven as the engine drives it (the store open as descriptor 3, job lines
# in, answers out), one worker per core with an equal share of the pictures each, for the box
# 80x60 (thumbnails of 160x120):
#   plain      the 200 camera-like 4000x3000 JPEGs of thumbnails.sh (no colour profile: libjpeg
#              decodes them, and nothing is converted)
#   profiled   the first 50 of them stored in Display P3 with its profile embedded (converted to
#              sRGB once small), against the same 50 plain
#   start      a worker that starts and ends with no job (libvips' start; HEIF's module is not
#              loaded for JPEGs)
# Usage: bench/thumbnailer.sh BUILD_DIR   (REPS: runs of each, default 5)
set -euo pipefail
export LC_ALL=C

build="$(cd "${1:?build directory}" && pwd)"
reps="${REPS:-5}"
worker="$build/corvik-thumbnailer"
here="$(cd "$(dirname "$0")/.." && pwd)"
[ -x "$worker" ] || { echo "missing $worker" >&2; exit 1; }
command -v vips >/dev/null || { echo "missing vips (libvips-tools)" >&2; exit 1; }
cores=$(nproc)
pictures="${THUMB_PICTURES:-/var/tmp/corvik-bench-pictures}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

source "$here/bench/camera_pictures.bash"
camera_pictures "$pictures" 200
profiled="$pictures/p3"
mkdir -p "$profiled"
for picture in $(ls "$pictures"/IMG_*.jpg | head -50); do
  name="$(basename "$picture")"
  [ -e "$profiled/$name" ] || vips icc_transform "$picture" "$profiled/$name[Q=92]" p3 --input-profile srgb
done

# Job lines for every *.jpg of a folder, dealt out to one file per worker.
deal() {
  local folder=$1 i=0 name output
  rm -f "$work"/jobs-*
  for name in $(cd "$folder" && ls ./*.jpg); do
    name="${name#./}"
    output="160x120/$name"
    printf '160 120 %s\0%s\n' "$output" "$folder/$name" >>"$work/jobs-$((i % cores))"
    i=$((i + 1))
  done
}

# Every worker on its share at once; fails unless every job was made.
run_workers() {
  rm -rf "$work/store"
  mkdir -p "$work/store/160x120"
  local jobs pids=()
  for jobs in "$work"/jobs-*; do
    "$worker" 3<"$work/store" <"$jobs" >"${jobs/jobs-/answers-}" 2>/dev/null &
    pids+=($!)
  done
  wait "${pids[@]}"
  local made
  made=$(cat "$work"/answers-* | grep -c '^made ' || true)
  [ "$made" -eq "$(cat "$work"/jobs-* | wc -l)" ] || { echo "only $made made" >&2; return 1; }
}

time_ms() {
  local t0 t1
  t0=$EPOCHREALTIME
  "$@" >/dev/null
  t1=$EPOCHREALTIME
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.1f", (b - a) * 1000 }'
}
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }

mkdir -p "$work/few"
ls "$pictures"/IMG_*.jpg | head -50 | xargs -I{} ln -s {} "$work/few/"

all=() few=() p3=() start=()
deal "$pictures" && run_workers  # warm the cache
for _ in $(seq "$reps"); do
  deal "$pictures" && all+=("$(time_ms run_workers)")
  deal "$work/few" && few+=("$(time_ms run_workers)")
  deal "$profiled" && p3+=("$(time_ms run_workers)")
  start+=("$(time_ms "$worker" 3<"$work" </dev/null)")
done

a=$(median "${all[@]}") f=$(median "${few[@]}") p=$(median "${p3[@]}") s=$(median "${start[@]}")
echo "corvik-thumbnailer, $cores workers, box 80x60; medians of $reps runs, alternating"
echo "  200 plain JPEGs 4000x3000   ${a} ms   $(awk -v t="$a" 'BEGIN { printf "%.2f", t / 200 }') ms a picture"
echo "  50 plain                    ${f} ms"
echo "  the same 50 in Display P3   ${p} ms   ratio profiled/plain $(ratio "$p" "$f")"
echo "  start and end, no job       ${s} ms"
