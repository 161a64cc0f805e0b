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
"$bin" --dir "$data" --count "$big" --benchmark_min_time=0.3 --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true || status=$?

# $1: --memory (each timed operation once), --memory-pages or --memory-long (longer browses).
peak() { "$bin" "$1" --dir "$data" --count "$2" | awk '/^peak_rss_kb/ { print $2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
big_kb="$(peak --memory "$big")"
small_kb="$(peak --memory "$small")"
r="$(ratio "$big_kb" "$small_kb")"
echo
echo "peak memory (open the list, PgDn, Ctrl-PgDn, a type-ahead locate):"
echo "  $big_kb KiB with $big schemes, $small_kb KiB with $small schemes, ratio $r (at most 1.2)"
if awk -v r="$r" 'BEGIN { exit !(r > 1.2) }'; then
  echo "MEMORY RATIO ABOVE 1.2"
  status=2
fi
echo "for information, longer browses (SQLite keeps the table pages read, up to the list's cache size):"
for mode in --memory-pages --memory-long; do
  b="$(peak "$mode" "$big")"
  s="$(peak "$mode" "$small")"
  case "$mode" in
    --memory-pages) what="10 PgDn, Ctrl-PgDn, 5 locates" ;;
    *) what="200 PgDn, 100 PgUp, 50 locates with 20 Downs each" ;;
  esac
  echo "  $what: $b KiB against $s KiB, ratio $(ratio "$b" "$s")"
done
exit "$status"
