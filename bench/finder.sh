#!/usr/bin/env bash
# The program search against find and fd-find on this machine's root filesystem, warm cache:
# the best wall time of a few runs of each, the ratios, the threads used and the entries visited.
#   bench/finder.sh BENCH_BUILD_DIR    (FINDER_NAME: the name searched for, FINDER_RUNS: runs)
set -euo pipefail
build="${1:-build/bench}"
name="${FINDER_NAME:-firefox}"
runs="${FINDER_RUNS:-5}"

bin=""
for candidate in "$build/bench/bench_finder" "$build/bench_finder"; do
  [ -x "$candidate" ] && bin="$candidate" && break
done
if [ -z "$bin" ]; then
  echo "bench_finder not found under $build (configure with -DCORVIK_BENCH=ON)" >&2
  exit 1
fi
fd="$(command -v fdfind || command -v fd || true)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

now() { date +%s%N; }
# Best wall time in seconds of $runs runs of the command, after one run that warms the cache.
best() {
  "$@" >/dev/null 2>&1 || true
  local best_ns="" start end ns
  for _ in $(seq "$runs"); do
    start=$(now)
    "$@" >/dev/null 2>&1 || true
    end=$(now)
    ns=$((end - start))
    if [ -z "$best_ns" ] || [ "$ns" -lt "$best_ns" ]; then best_ns=$ns; fi
  done
  awk -v ns="$best_ns" 'BEGIN { printf "%.4f", ns / 1e9 }'
}

ours=$(best "$bin" / "$name" "$work/ours.txt")
find_s=$(best find / -xdev -iname "$name")
fd_s=""
[ -n "$fd" ] && fd_s=$(best "$fd" --one-file-system --no-ignore --hidden --glob -i "$name" /)

stats=$("$bin" / "$name" "$work/ours.txt")
find / -xdev -iname "$name" 2>/dev/null | sort >"$work/find.txt" || true

echo "search for '$name' on / ($(nproc) cores), best of $runs warm runs"
echo "  ours   ${ours} s   $stats"
echo "  find   ${find_s} s   hits=$(wc -l <"$work/find.txt")"
awk -v a="$ours" -v b="$find_s" 'BEGIN { printf "  ratio ours/find %.3f\n", a / b }'
if [ -n "$fd_s" ]; then
  echo "  fd     ${fd_s} s"
  awk -v a="$ours" -v b="$fd_s" 'BEGIN { printf "  ratio ours/fd   %.3f\n", a / b }'
else
  echo "  fd     not installed (apt-get install fd-find)"
fi
# Every path we list is one find lists too (find also lists directories and other kinds).
tr -d '\r' <"$work/ours.txt" | sort >"$work/ours.sorted"
missing=$(comm -23 "$work/ours.sorted" "$work/find.txt" | wc -l)
echo "  listed by us but not by find: $missing"
