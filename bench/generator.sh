#!/usr/bin/env bash
# The page generator against its baselines, side by side in the same run, on directories of
# 100,000 and 1,000,000 empty files on tmpfs (/dev/shm) and on disk:
#   listing        vs  ls -1 -f DIR > file (no sort; goal <= 1.2)  and  ls -1 DIR > file (goal <= 0.5)
#   page writing   vs  cat of a file as large as the page into another file (goal <= 1.3)
#   whole          vs  the two baselines one after the other (goal <= 1.3)
#   peak memory with 1,000,000 files against 1,000, beyond the listing's own names (goal <= 1.2)
# Usage: bench/generator.sh BENCH_BUILD_DIR [COUNTS...]   (default counts: 100000 1000000)
# Each figure is the median of REPS runs (default 11), ours and the baseline alternating.
set -euo pipefail

build="$(cd "${1:?bench build directory}" && pwd)"
shift || true
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(100000 1000000)
reps="${REPS:-11}"
tool="$build/bench/bench_generator_tool"
[ -x "$tool" ] || { echo "missing $tool (configure with -DCORVIK_BENCH=ON and build)" >&2; exit 1; }
export LC_ALL=C  # ls sorts with plain byte order then, its fastest

roots=()
[ -d /dev/shm ] && roots+=("/dev/shm")
roots+=("${BENCH_DISK:-/var/tmp}")  # a disk; the picture path must fit the scheme's 45 characters
work=()
cleanup() { for w in "${work[@]}"; do rm -rf "$w"; done; }
trap cleanup EXIT

# time_ms CMD...: wall time of one run in milliseconds (fractional). The shell's own clock, so
# that no process is started around the command measured. Every run starts with nothing left
# to write back: otherwise the tens of megabytes that the run before left dirty are written
# during this one, and a figure measures its neighbour.
time_ms() {
  local t0 t1
  sync
  t0=$EPOCHREALTIME
  "$@"
  t1=$EPOCHREALTIME
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", (b - a) * 1000 }'
}
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
peak() { "$@" 2>&1 >/dev/null | awk '/^peak_kib/ { print $2 }'; }

run_list() { "$tool" list "$1" "$2" 2>/dev/null; }
run_page() { (cd "$1" && "$tool" page "$2" 2>/dev/null) || { echo "page writing failed" >&2; exit 1; }; }
run_whole() { (cd "$1" && "$tool" whole "$2" 2>/dev/null) || { echo "generation failed" >&2; exit 1; }; }
ls_f() { ls -1 -f "$1" > "$2"; }
ls_sorted() { ls -1 "$1" > "$2"; }
# The baselines that stand against a run in the output directory are started the same way.
cat_copy() { (cd "${2%/*}" && cat "$1" > "$2"); }
ls_then_cat() { (cd "${4%/*}" && ls -1 -f "$1" > "$2" && cat "$3" > "$4"); }

printf '%-8s %9s  %-28s %10s %10s %7s %6s\n' where files measure ours_ms base_ms ratio goal
for root in "${roots[@]}"; do
  w=$(mktemp -d "$root/corvik-bench-XXXXXX")
  work+=("$w")
  where=$( [ "$root" = /dev/shm ] && echo tmpfs || echo disk )
  for n in "${counts[@]}"; do
    d="$w/d$n"
    "$tool" make "$d" "$n"
    out="$w/out"
    mkdir -p "$out"
    # Warm the caches once.
    run_list "$d" "$out/CIN.TXT"; ls_f "$d" "$out/ls.txt"; ls_sorted "$d" "$out/ls2.txt"
    run_page "$out" "$d"
    cp "$out/PAGE.HTM" "$out/same-size.txt"

    ol=(); bf=(); bs=(); op=(); bc=(); ow=(); bw=()
    for _ in $(seq "$reps"); do
      ol+=("$(time_ms run_list "$d" "$out/CIN.TXT")")
      bf+=("$(time_ms ls_f "$d" "$out/ls.txt")")
      bs+=("$(time_ms ls_sorted "$d" "$out/ls2.txt")")
    done
    run_list "$d" "$out/CIN.TXT"
    for _ in $(seq "$reps"); do
      op+=("$(time_ms run_page "$out" "$d")")
      bc+=("$(time_ms cat_copy "$out/same-size.txt" "$out/copy.txt")")
    done
    for _ in $(seq "$reps"); do
      ow+=("$(time_ms run_whole "$out" "$d")")
      bw+=("$(time_ms ls_then_cat "$d" "$out/ls.txt" "$out/same-size.txt" "$out/copy.txt")")
    done
    L=$(median "${ol[@]}"); F=$(median "${bf[@]}"); S=$(median "${bs[@]}")
    P=$(median "${op[@]}"); C=$(median "${bc[@]}"); W=$(median "${ow[@]}"); B=$(median "${bw[@]}")
    page_mib=$(awk -v s="$(stat -c %s "$out/PAGE.HTM")" 'BEGIN { printf "%.0f", s / 1048576 }')
    printf '%-8s %9s  %-28s %10s %10s %7s %6s\n' "$where" "$n" "listing vs ls -1 -f" "$L" "$F" "$(ratio "$L" "$F")" "1.2"
    printf '%-8s %9s  %-28s %10s %10s %7s %6s\n' "$where" "$n" "listing vs ls -1" "$L" "$S" "$(ratio "$L" "$S")" "0.5"
    printf '%-8s %9s  %-28s %10s %10s %7s %6s\n' "$where" "$n" "page (${page_mib} MiB) vs cat" "$P" "$C" "$(ratio "$P" "$C")" "1.3"
    printf '%-8s %9s  %-28s %10s %10s %7s %6s\n' "$where" "$n" "whole vs ls -1 -f; cat" "$W" "$B" "$(ratio "$W" "$B")" "1.3"
    rm -rf "$out"
    [ "$n" = "${counts[-1]}" ] || rm -rf "$d"
  done

  # Memory: the largest directory against 1,000 files. The listing's own names are what the
  # listing alone needs beyond its 1,000-file run.
  big="${counts[-1]}"
  small="$w/d1000"
  "$tool" make "$small" 1000
  out="$w/mem"
  mkdir -p "$out"
  list_big=$(peak "$tool" list "$w/d$big" "$out/l.txt"); list_small=$(peak "$tool" list "$small" "$out/l.txt")
  whole_big=$(cd "$out" && "$tool" whole "$w/d$big" 2>&1 >/dev/null | awk '/^peak_kib/ { print $2 }')
  whole_small=$(cd "$out" && "$tool" whole "$small" 2>&1 >/dev/null | awk '/^peak_kib/ { print $2 }')
  (cd "$out" && "$tool" list "$w/d$big" CIN.TXT 2>/dev/null)
  page_big=$(cd "$out" && "$tool" page "$w/d$big" 2>&1 >/dev/null | awk '/^peak_kib/ { print $2 }')
  (cd "$out" && "$tool" list "$small" CIN.TXT 2>/dev/null)
  page_small=$(cd "$out" && "$tool" page "$small" 2>&1 >/dev/null | awk '/^peak_kib/ { print $2 }')
  names=$((list_big - list_small))
  beyond=$((whole_big - names))
  printf '%-8s %9s  %-28s %10s %10s %7s %6s\n' "$where" "$big" "peak KiB whole - names" "$beyond" "$whole_small" "$(ratio "$beyond" "$whole_small")" "1.2"
  # For information: page writing alone. A large page has its writer thread and two blocks
  # in flight, a fixed amount that a page of 1,000 pictures does not need.
  printf '%-8s %9s  %-28s %10s %10s %7s %6s\n' "$where" "$big" "peak KiB page writing" "$page_big" "$page_small" "$(ratio "$page_big" "$page_small")" "-"
  echo "         (listing's names: $names KiB; whole run peak: $whole_big KiB)"
  rm -rf "$w"
done
