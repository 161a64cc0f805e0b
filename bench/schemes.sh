#!/usr/bin/env bash
# The scheme list on 1,000,000 schemes: opening, PgDn, Ctrl-PgDn and a type-ahead locate against
# the same number of indexed SQLite reads (at most 2 times), and the peak memory of a browsing
# session with 1,000,000 schemes against 1,000 (at most 1.2 times). $1: the bench build directory.
set -euo pipefail
build="${1:-build/bench}"
bin="$(find "$build" -name bench_schemes -type f -perm -u+x | head -n 1)"
[ -n "$bin" ] || { echo "bench_schemes not found under $build" >&2; exit 1; }
data="$build/schemes-data"
big=1000000
small=1000

"$bin" --prepare --dir "$data" --count "$big"
"$bin" --prepare --dir "$data" --count "$small"

status=0
"$bin" --dir "$data" --count "$big" --benchmark_min_time=0.5 --benchmark_color=false || status=$?

peak() { "$bin" --memory --dir "$data" --count "$1" | awk '/^peak_rss_kb/ { print $2 }'; }
big_kb="$(peak "$big")"
small_kb="$(peak "$small")"
ratio="$(awk -v a="$big_kb" -v b="$small_kb" 'BEGIN { printf "%.3f", a / b }')"
echo
echo "peak memory: $big_kb KiB with $big schemes, $small_kb KiB with $small schemes, ratio $ratio (at most 1.2)"
if awk -v r="$ratio" 'BEGIN { exit !(r > 1.2) }'; then
  echo "MEMORY RATIO ABOVE 1.2"
  status=2
fi
exit "$status"
