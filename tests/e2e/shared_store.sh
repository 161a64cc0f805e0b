#!/usr/bin/env bash
# Three schemes over one picture folder, each its own mask and box (one without a bound on the
# width), made in turn and then at once from three working folders, as cron lines would: every image of every page is a
# thumbnail of its own scheme's size, and a run of one scheme leaves the others' thumbnails as
# they were (same inode, same time). Prune removes only the sizes no scheme takes, keeping both
# sizes of a modern gallery.
# Usage: shared_store.sh BINARY SOURCE_DIR
source "$(dirname "$0")/lib.sh"
bin="$1"
src="$2"

dir="$(mktemp -d /tmp/corvik-e2e-XXXXXX)"
E2E_DIR="$dir"
"$src/scripts/seed-records" "$bin" shared "$dir" || e2e_fail "seeding the record files"
mkdir -p "$dir/pics"
vips gaussnoise "$E2E_LOG/noise.v" 640 480 || e2e_fail "drawing a picture"
vips colourspace "$E2E_LOG/noise.v" "$dir/pics/a1.jpg" srgb
vips colourspace "$E2E_LOG/noise.v" "$dir/pics/c1.png" srgb
for n in a2 a3 b1 b2; do cp "$dir/pics/a1.jpg" "$dir/pics/$n.jpg"; done
cp "$dir/pics/c1.png" "$dir/pics/c2.png"
# Two more working folders with the same schemes, whose pics/ is the first one's.
for w in w2 w3; do
  mkdir "$dir/$w"
  "$src/scripts/seed-records" "$bin" shared "$dir/$w" || e2e_fail "seeding $w"
  ln -s ../pics "$dir/$w/pics"
done

# page SCHEME [WORKING_FOLDER]
page() { (cd "$dir/${2:-}" && "$bin" page "$1" --thumbnails </dev/null >"$E2E_LOG/out.$1" 2>"$E2E_LOG/err.$1") ||
  e2e_fail "page $1: $(cat "$E2E_LOG/err.$1")"; }
# check PAGE W H: every image source of PAGE is a thumbnail of the box folder WxH whose size is
# W by H (a side of 0: the other side's size), and there is one for each picture.
check() {
  local file="$dir/$1" w="$2" h="$3" count=0 src
  while read -r src; do
    case "$src" in "pics/CRVTHUMB/${w}x${h}/"*) ;; *) e2e_fail "$1 shows $src, not a thumbnail of ${w}x${h}" ;; esac
    local got at
    at="$(dirname "$file")/$src"
    got="$(vipsheader -f width "$at")x$(vipsheader -f height "$at")"
    case "${w}x${h}" in
      0x*) [ "${got#*x}" = "$h" ] || e2e_fail "$1: $src is $got, not $h high" ;;
      *) [ "$got" = "${w}x${h}" ] || e2e_fail "$1: $src is $got, not ${w}x${h}" ;;
    esac
    count=$((count + 1))
  done < <(grep -o 'IMG SRC="[^"]*"' "$file" | sed 's/IMG SRC="//; s/"$//')
  [ "$count" -eq "$4" ] || e2e_fail "$1 shows $count thumbnails, not $4"
}
# The thumbnails of one box folder with their inodes and times.
stamps() { (cd "$dir/pics/CRVTHUMB/$1" && stat -c '%n %i %Y.%y' -- *); }
check_all() { check ALL.HTM 160 120 7; check BIG.HTM 200 150 3; check TALL.HTM 0 180 2; }

page "All Pictures"
page Big
page Tall
check_all
all="$(stamps 160x120)" big="$(stamps 200x150)" tall="$(stamps 0x180)"

# Each again, and then all three at once: nothing of another scheme is made again or removed.
page Big
[ "$(stamps 160x120)" = "$all" ] || e2e_fail "Big's run changed All Pictures' thumbnails"
[ "$(stamps 0x180)" = "$tall" ] || e2e_fail "Big's run changed Tall's thumbnails"
rm -rf "$dir/pics/CRVTHUMB/200x150"
page "All Pictures" & one=$!
page Big w2 & two=$!
page Tall w3 & three=$!
wait "$one" && wait "$two" && wait "$three" || e2e_fail "a run at once failed"
check ALL.HTM 160 120 7
check w2/BIG.HTM 200 150 3
check w3/TALL.HTM 0 180 2
[ "$(stamps 160x120)" = "$all" ] || e2e_fail "the runs at once changed All Pictures' thumbnails"
[ "$(stamps 0x180)" = "$tall" ] || e2e_fail "the runs at once changed Tall's thumbnails"
[ "$(stamps 200x150 | wc -l)" -eq 3 ] || e2e_fail "Big's thumbnails were not made again"
ls -A "$dir/pics/CRVTHUMB" "$dir/pics/CRVTHUMB"/* | grep -q '^\.crvtmp-' && e2e_fail "temporaries left"

# The modern gallery of Tall, planned: Alt-T's size is its 2x, only its 1x is to be made (the
# run below, after the prune, then makes just those two).
plan="$("$bin" -C "$dir" page Tall --html5 --dry-run)" || e2e_fail "page Tall --html5 --dry-run failed"
[ "$plan" = "TALL.HTM: would write 1 page, 2 of 2 pictures; 2 thumbnails to make, 0 to remove" ] ||
  e2e_fail "the dry run said: $plan"
[ ! -e "$dir/pics/CRVTHUMB/0x90" ] || e2e_fail "the dry run made the 1x folder"

# Prune: Big now takes another size, and a picture is gone; a dry run says what would go and
# changes nothing, the real one removes just that, and says so.
"$bin" -C "$dir" set Big WIDTH=50 HEIGHT=40 >/dev/null || e2e_fail "set Big's box"
rm "$dir/pics/b2.jpg"
tree() { (cd "$dir/pics/CRVTHUMB" && find . -printf '%p %i\n' | sort); }
before="$(tree)"
dry="$("$bin" -C "$dir" prune --dry-run)" || e2e_fail "prune --dry-run failed"
[[ "$dry" =~ ^"pics/CRVTHUMB: 1 box, 4 thumbnails, "[0-9.]+" MB would be removed"$ ]] || e2e_fail "prune --dry-run said: $dry"
[ "$(tree)" = "$before" ] || e2e_fail "prune --dry-run changed the store"
real="$("$bin" -C "$dir" prune)" || e2e_fail "prune failed"
[ "$real" = "${dry% would be removed} removed" ] || e2e_fail "prune said: $real (the dry run: $dry)"
[ ! -e "$dir/pics/CRVTHUMB/200x150" ] || e2e_fail "Big's old size is still there"
[ ! -e "$dir/pics/CRVTHUMB/160x120/b2.jpg.jpg" ] || e2e_fail "the gone picture's thumbnail is still there"
[ "$(stamps 0x180)" = "$tall" ] || e2e_fail "prune changed Tall's thumbnails"
[ "$(stamps 160x120 | wc -l)" -eq 6 ] || e2e_fail "prune removed more of All Pictures than b2's"
[ -z "$("$bin" -C "$dir" prune)" ] || e2e_fail "a second prune found more"

# The modern gallery of Tall takes its box as well as twice it; prune keeps both.
(cd "$dir" && "$bin" page Tall --html5 </dev/null >"$E2E_LOG/out.html5" 2>"$E2E_LOG/err.html5") ||
  e2e_fail "page Tall --html5: $(cat "$E2E_LOG/err.html5")"
[ "$(head -n 1 "$E2E_LOG/out.html5")" = "TALL.HTM: 1 page, 2 of 2 pictures; 2 thumbnails made, 2 current" ] ||
  e2e_fail "page Tall --html5 printed: $(cat "$E2E_LOG/out.html5")"
gallery="$(stamps 0x90)"
[ -z "$("$bin" -C "$dir" prune)" ] || e2e_fail "prune removed thumbnails the modern gallery shows"
[ "$(stamps 0x90)" = "$gallery" ] || e2e_fail "prune changed the gallery's 1x thumbnails"
[ "$(stamps 0x180)" = "$tall" ] || e2e_fail "prune changed the gallery's 2x thumbnails"
e2e_pass
