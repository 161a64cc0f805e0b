#!/usr/bin/env bash
# The gallery page's writing against the 3.2 page's, of 100,000 pictures on one page, with and
# without thumbnails (goal: at most 1.5 times), on tmpfs (/dev/shm) and on disk; the gallery in
# pages of 6 x 10 for information. Medians of interleaved repetitions. $1: the bench build directory.
set -euo pipefail
build="${1:-build/bench}"
bin="$(find "$build" -name bench_gallery -type f -perm -u+x | head -n 1)"
[ -n "$bin" ] || { echo "bench_gallery not found under $build" >&2; exit 1; }
count="${COUNT:-100000}"
reps="${REPS:-15}"
roots=()
[ -d /dev/shm ] && roots+=("/dev/shm")
roots+=("${BENCH_DISK:-/var/tmp}")
work=()
trap 'for w in "${work[@]}"; do rm -rf "$w"; done' EXIT

status=0
printf '%-6s %-34s %10s %10s %7s %5s\n' where measure gallery_ms page32_ms ratio goal
for root in "${roots[@]}"; do
  w=$(mktemp -d "$root/corvik-gallery-XXXXXX")
  work+=("$w")
  where=$( [ "$root" = /dev/shm ] && echo tmpfs || echo disk )
  "$bin" --dir "$w/pages" --count "$count" --benchmark_repetitions="$reps" \
    --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
    --benchmark_out="$w/out.csv" --benchmark_out_format=csv >/dev/null
  median() { awk -F, -v n="\"$1_median\"" '$1 == n { print $3 }' "$w/out.csv"; }
  for kind in plain thumbnails; do
    g="$(median "Gallery/$kind")"
    p="$(median "Page32/$kind")"
    r="$(awk -v a="$g" -v b="$p" 'BEGIN { printf "%.2f", a / b }')"
    printf '%-6s %-34s %10.1f %10.1f %7s %5s\n' "$where" "$count pictures, $kind" "$g" "$p" "$r" 1.5
    awk -v r="$r" 'BEGIN { exit !(r > 1.5) }' && { echo "RATIO ABOVE 1.5"; status=2; }
  done
  printf '%-6s %-34s %10.1f\n' "$where" "in pages of 6 x 10, thumbnails" "$(median "Gallery/thumbnails_6x10_pages")"
done
exit "$status"
