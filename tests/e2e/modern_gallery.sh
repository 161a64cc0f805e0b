#!/usr/bin/env bash
# Alt-H as a user reaches it, on a folder of 240 camera-like pictures of 640 x 480 in a box of
# 80 by 60, six across and ten down: through the title box, the menu and the scheme picker in a
# real terminal, Alt-C's page, Alt-T's and then the modern gallery with its summary; then
# `corvik page --html5` writing the same pages; then the gallery in headless Chromium at 1280 x
# 800 (tests/tools/gallery-in-browser.mjs): four pages, 60 pictures in 6 columns on the first,
# at a device pixel ratio of 2 every image showing the 2x thumbnail and at 1 the 1x, each at its
# thumbnail's size and linking to its original, all 240 shown once; and what the first load of
# each of the three pages costs (tests/tools/page-loads.mjs), the modern one the least.
# Usage: modern_gallery.sh BINARY SOURCE_DIR
source "$(dirname "$0")/lib.sh"
bin="$1"
src="$2"

if [ ! -x /usr/bin/chromium ]; then
  case "${CI:-}" in "" | 0 | false) echo "SKIP: chromium is not installed: the gallery was not seen in a browser"; exit 77 ;; esac
  e2e_fail "chromium is not installed (CI is set: the gallery must be seen in a browser)"
fi
tools="${XDG_CACHE_HOME:-$HOME/.cache}/corvik-test-tools/$(sha256sum "$src/tests/tools/package-lock.json" | cut -c1-16)"
[ -d "$tools/node_modules/playwright-core" ] || e2e_fail "the test tools are not in $tools (make test-deps installs them)"

dir="$(mktemp -d /tmp/corvik-e2e-XXXXXX)"
"$src/scripts/seed-records" "$bin" modern "$dir" || e2e_fail "seeding the record files"

# Four camera-like pictures, a gradient with grain (one of them upright), and 236 copies of them.
draw() {
  local file=$1 seed=$2 w=$3 h=$4 t="$E2E_LOG/draw"
  mkdir -p "$t"
  vips gaussnoise "$t/n.v" "$w" "$h" --sigma 8 --mean 0 --seed "$seed"
  vips xyz "$t/xy.v" "$w" "$h"
  vips extract_band "$t/xy.v" "$t/x.v" 0
  vips extract_band "$t/xy.v" "$t/y.v" 1
  vips linear "$t/x.v" "$t/r.v" 0.3 $((20 + 40 * seed))
  vips linear "$t/y.v" "$t/g.v" 0.4 30
  vips bandjoin "$t/r.v $t/g.v $t/r.v" "$t/c.v"
  vips add "$t/c.v" "$t/n.v" "$t/d.v"
  vips cast "$t/d.v" "$t/e.v" uchar
  vips jpegsave "$t/e.v" "$file" --Q 90
}
mkdir -p "$dir/pics" "$E2E_LOG/kinds"
for k in 0 1 2; do draw "$E2E_LOG/kinds/$k.jpg" "$k" 640 480 || e2e_fail "drawing a picture"; done
draw "$E2E_LOG/kinds/3.jpg" 3 480 640 || e2e_fail "drawing a picture"
for ((i = 1; i <= 240; i++)); do cp "$E2E_LOG/kinds/$((i % 4)).jpg" "$dir/pics/$(printf 'IMG_%04d.jpg' "$i")"; done

back_on_form() { e2e_wait "Description of Scheme"; e2e_wait_gone "System Message"; }

e2e_start "$bin" "$dir"
e2e_open_form Down  # Demo Pictures, then Modern Gallery
e2e_screen | grep -qF "Modern Gallery" || e2e_fail "not the Modern Gallery scheme"
e2e_create_page "$dir/MODERN.HTM"
cp "$dir/MODERN.HTM" "$dir/ALTC.HTM"
e2e_keys M-t
e2e_wait "60 thumbnails: 60 made, 0 current, 0 kept as they are" 30
e2e_keys Enter
back_on_form
cp "$dir/MODERN.HTM" "$dir/ALTT.HTM"
# Every picture, in both sizes; the 2x thumbnails of the first page Alt-T made are current. The
# summary is too long for one line of the box: it is broken at its semicolon.
e2e_keys M-h
e2e_wait "MODERN.HTM: 4 pages, 240 of 240 pictures" 30
e2e_screen | grep -qF "420 thumbnails made, 60 current" || e2e_fail "Alt-H's summary"
e2e_keys Enter
back_on_form
e2e_leave_form
e2e_exited 0

pages=(MODERN.HTM MODERN-2.HTM MODERN-3.HTM MODERN-4.HTM)
mkdir "$E2E_LOG/by-key"
for p in "${pages[@]}"; do cp "$dir/$p" "$E2E_LOG/by-key/" || e2e_fail "Alt-H wrote no $p"; done
[ ! -e "$dir/MODERN-5.HTM" ] || e2e_fail "Alt-H wrote a fifth page"
out="$("$bin" -C "$dir" page "modern gallery" --html5 </dev/null 2>"$E2E_LOG/err")" || e2e_fail "page --html5: $(cat "$E2E_LOG/err")"
[ "$out" = "MODERN.HTM: 4 pages, 240 of 240 pictures; 0 thumbnails made, 480 current" ] || e2e_fail "page --html5 printed: $out"
for p in "${pages[@]}"; do cmp "$dir/$p" "$E2E_LOG/by-key/$p" || e2e_fail "page --html5 wrote another $p than Alt-H"; done

node "$src/tests/tools/gallery-in-browser.mjs" "$tools" "$dir/MODERN.HTM" 1,2 400 >"$E2E_LOG/walk" 2>&1 ||
  e2e_fail "the gallery in the browser: $(tail -n 5 "$E2E_LOG/walk")"
[ "$(tail -n 1 "$E2E_LOG/walk")" = DONE ] || e2e_fail "the browser script did not finish: $(tail -n 5 "$E2E_LOG/walk")"
! grep -q '^ERROR' "$E2E_LOG/walk" || e2e_fail "$(grep '^ERROR' "$E2E_LOG/walk")"
ls "$dir/pics" | grep '\.jpg$' | sort >"$E2E_LOG/originals"
# The 1x thumbnails' own sizes, from their files: NAME W H.
(cd "$dir/pics/CRVTHUMB" && vipsheader 80x60/*.jpg) | sed -E 's#^80x60/(.*)\.jpg: ([0-9]+)x([0-9]+) .*#\1\t\2\t\3#' >"$E2E_LOG/sizes"
[ "$(wc -l <"$E2E_LOG/sizes")" -eq 240 ] || e2e_fail "not 240 1x thumbnails: $(wc -l <"$E2E_LOG/sizes")"
for dpr in 1 2; do
  [ "$dpr" = 2 ] && box=160x120 || box=80x60
  awk -F'\t' -v dpr="$dpr" '$1 == "PAGE" && $2 == dpr' "$E2E_LOG/walk" >"$E2E_LOG/pages.$dpr"
  [ "$(cut -f 3 "$E2E_LOG/pages.$dpr" | tr '\n' ' ')" = \
    "file://$dir/MODERN.HTM file://$dir/MODERN-2.HTM file://$dir/MODERN-3.HTM file://$dir/MODERN-4.HTM " ] ||
    e2e_fail "dpr $dpr: the pages reached through their next links: $(cut -f 3 "$E2E_LOG/pages.$dpr")"
  [ "$(head -n 1 "$E2E_LOG/pages.$dpr" | cut -f 4,5)" = $'60\t6' ] ||
    e2e_fail "dpr $dpr: page 1 shows $(head -n 1 "$E2E_LOG/pages.$dpr" | cut -f 4) pictures in $(head -n 1 "$E2E_LOG/pages.$dpr" | cut -f 5) columns"
  # Each image against its 1x thumbnail's size: the attributes, the size shown, the file chosen
  # for this ratio, and the links to the original.
  wrong="$(awk -F'\t' -v dpr="$dpr" -v base="file://$dir/pics/" -v box="$box" '
    FNR == NR { w[$1] = $2; h[$1] = $3; next }
    $1 != "IMG" || $2 != dpr { next }
    {
      name = $4; seen[name]++
      if (!(name in w)) { print name ": not a picture of the folder"; next }
      if ($5 != w[name] || $6 != h[name]) print name ": width and height " $5 "x" $6 ", the thumbnail is " w[name] "x" h[name]
      if ($9 != w[name] || $10 != h[name]) print name ": shown at " $9 "x" $10
      if ($11 != base "CRVTHUMB/" box "/" name ".jpg") print name ": the browser chose " $11
      if ($12 != base name || $13 != base name) print name ": links to " $12 " and " $13
    }
    END { for (n in w) if (seen[n] != 1) print n ": shown " seen[n] + 0 " times" }' "$E2E_LOG/sizes" "$E2E_LOG/walk")"
  [ -z "$wrong" ] || e2e_fail "dpr $dpr: $(head -n 10 <<<"$wrong")"
done
# Every link reaches its original: the names shown are the folder's pictures, every one.
awk -F'\t' '$1 == "IMG" && $2 == 1 { print $4 }' "$E2E_LOG/walk" | sort | diff - "$E2E_LOG/originals" >&2 ||
  e2e_fail "the pictures shown are not the folder's"

# The first load of page 1 of each kind, as the Performance API counts it.
node "$src/tests/tools/page-loads.mjs" "$tools" "$dir" 1,2 ALTC.HTM ALTT.HTM MODERN.HTM >"$E2E_LOG/loads" 2>&1 ||
  e2e_fail "the loads: $(tail -n 5 "$E2E_LOG/loads")"
[ "$(tail -n 1 "$E2E_LOG/loads")" = DONE ] && ! grep -q '^ERROR' "$E2E_LOG/loads" ||
  e2e_fail "the loads: $(cat "$E2E_LOG/loads")"
echo "first load of page 1 at 1280 x 800: page, device pixel ratio, requests, bytes, images loaded"
awk -F'\t' '$1 == "LOAD" {
  kind = $2 == "ALTC.HTM" ? "Alt-C (originals)" : $2 == "ALTT.HTM" ? "Alt-T (2x thumbnails)" : "Alt-H (modern)"
  printf "  %-22s dpr %s  %3d requests  %9d bytes  %3d images\n", kind, $3, $4, $5, $6 }' "$E2E_LOG/loads"
bytes() { awk -F'\t' -v p="$1" -v d="$2" '$1 == "LOAD" && $2 == p && $3 == d { print $5 }' "$E2E_LOG/loads"; }
for kind in ALTC.HTM ALTT.HTM; do
  [ "$(bytes MODERN.HTM 1)" -lt "$(bytes "$kind" 1)" ] ||
    e2e_fail "the modern page loads $(bytes MODERN.HTM 1) bytes, $kind $(bytes "$kind" 1)"
done
e2e_pass
