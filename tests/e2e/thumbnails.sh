#!/usr/bin/env bash
# Alt-T in a real terminal on small pictures of every kind: the thumbnails made and the page
# showing them, a second run that changes no thumbnail, Alt-C's page untouched by them, Esc
# half-way leaving the old page, `corvik page --thumbnails` writing the same page, a picture
# replaced or removed, and a changed Width.
# Usage: thumbnails.sh BINARY SOURCE_DIR
source "$(dirname "$0")/lib.sh"
bin="$1"
src="$2"

key_dir="$(mktemp -d /tmp/corvik-e2e-XXXXXX)"
cmd_dir="$E2E_LOG/by-command"
"$src/scripts/seed-records" "$bin" thumbnails "$key_dir" || e2e_fail "seeding the record files"
"$src/tests/support/make-test-pictures" "$key_dir/pics" || e2e_fail "drawing the pictures"
mkdir -p "$cmd_dir"
cp -a "$key_dir/." "$cmd_dir/"

# The worker as the program finds it, made to wait at its start while $slow exists, so that
# Esc comes while the run is under way.
worker="$(dirname "$bin")/corvik-thumbnailer"
[ -x "$worker" ] || e2e_fail "no worker program at $worker"
slow="$E2E_LOG/slow"
cat >"$E2E_LOG/worker" <<SH
#!/bin/sh
[ -e "$slow" ] && sleep 3
exec "$worker" "\$@"
SH
chmod +x "$E2E_LOG/worker"
export CORVIK_THUMBNAILER="$E2E_LOG/worker"

page="$key_dir/THUMBS.HTM"
# The thumbnails of the box of 40 by 30 (made at 80 by 60): a file made again has a new inode.
thumbnails() { (cd "$key_dir/pics/CRVTHUMB/80x60" && stat -c '%n %s %i' -- *.jpg *.png && md5sum -- *.jpg *.png); }
back_on_form() { e2e_wait "Description of Scheme"; e2e_wait_gone "System Message"; }
# alt_t SUMMARY: Alt-T, its summary in the message box, then a key back to the form.
alt_t() {
  e2e_keys M-t
  e2e_wait "$1" 20
  e2e_keys Enter
  back_on_form
}

e2e_start "$bin" "$key_dir"
e2e_open_form Down       # Demo Pictures, then Thumbnail Walk
e2e_screen | grep -qF "Thumbnail Walk" || e2e_fail "not the Thumbnail Walk scheme"

e2e_create_page "$page"
back_on_form
cp "$page" "$E2E_LOG/alt-c.htm"

# Three pictures get a thumbnail; the text file and the cut JPEG keep their originals.
alt_t "5 thumbnails: 3 made, 0 current, 2 kept as they are"
cp "$page" "$E2E_LOG/alt-t.htm"
grep -qF '<A HREF="pics/turned.jpg" Target="NEW WINDOW"><IMG SRC="pics/CRVTHUMB/80x60/turned.jpg.jpg" WIDTH=40' "$page" ||
  e2e_fail "the page does not show turned.jpg's thumbnail: $(grep -F turned.jpg "$page")"
grep -qF '<IMG SRC="pics/notes.jpg"' "$page" || e2e_fail "notes.jpg does not keep its original"
# The one change from Alt-C's page: the image sources of the pictures with a thumbnail.
diff <(sed -E 's#IMG SRC="pics/CRVTHUMB/80x60/([^"]*)\.(jpg|png)"#IMG SRC="pics/\1"#' "$page") "$E2E_LOG/alt-c.htm" >&2 ||
  e2e_fail "the thumbnail page differs from Alt-C's in more than its image sources"
thumbnails >"$E2E_LOG/thumbnails.1"

alt_t "5 thumbnails: 0 made, 3 current, 2 kept as they are"
cmp "$page" "$E2E_LOG/alt-t.htm" || e2e_fail "a second Alt-T changed the page"
thumbnails | diff "$E2E_LOG/thumbnails.1" - >&2 || e2e_fail "a second Alt-T changed a thumbnail"

e2e_keys M-c
e2e_wait_gone "I am Processing"
back_on_form
cmp "$page" "$E2E_LOG/alt-c.htm" || e2e_fail "Alt-C's page changed once there were thumbnails"

# Changed pictures are made again; Esc while the worker starts stops the run, and the page
# stays Alt-C's.
touch -d '+2 minutes' "$key_dir"/pics/*.*
: >"$slow"
e2e_keys M-t
e2e_wait "Making Thumbnails"
e2e_wait "0 of 5"  # the pictures kept as they are are looked at again too
e2e_keys Escape
e2e_wait_gone "Making Thumbnails" 10
back_on_form
e2e_screen | grep -qF "thumbnails:" && e2e_fail "a stopped run showed a summary"
rm -f "$slow"
cmp "$page" "$E2E_LOG/alt-c.htm" || e2e_fail "Esc half-way changed the page"
ls -A "$key_dir" | grep -F '.new' && e2e_fail "a stopped run left its page file behind"

# A changed Width: made at the box's new proportions, every picture again.
alt_t "5 thumbnails: 3 made, 0 current, 2 kept as they are"
[ "$(vipsheader -f width "$key_dir/pics/CRVTHUMB/80x60/still.gif.jpg")" = 48 ] || e2e_fail "still.gif's first thumbnail"
e2e_keys Escape
e2e_wait "Select a Scheme"
e2e_keys Escape
e2e_wait "Create HTML Pages From Your Images"
e2e_text 1
e2e_keys Enter
e2e_wait "Maintain Schemes"
e2e_keys Down Enter      # Thumbnail Walk
e2e_wait "Definition of Output HTML pages"
e2e_to_field "Width:"
e2e_keys C-Home
e2e_text 20
e2e_keys M-Enter
e2e_wait "Maintain Schemes"
e2e_keys Escape
e2e_wait "Create HTML Pages From Your Images"
e2e_text 2
e2e_keys Enter
e2e_wait "Select a Scheme"
e2e_keys Down Enter
back_on_form
alt_t "5 thumbnails: 3 made, 0 current, 2 kept as they are"
still="$key_dir/pics/CRVTHUMB/40x60/still.gif.jpg"
[ "$(vipsheader -f width "$still")x$(vipsheader -f height "$still")" = 24x36 ] ||
  e2e_fail "still.gif's thumbnail was not made again for the box of 20 by 30"
grep -qF 'WIDTH=20' "$page" || e2e_fail "the page does not have the new width"

e2e_leave_form
e2e_exited 0

# The command, as from cron, on the copy made before any run: the same page as Alt-T's.
status=0
(cd / && timeout 30 "$bin" -C "$cmd_dir" page "thumbnail walk" --thumbnails </dev/null >"$E2E_LOG/out" 2>"$E2E_LOG/err") ||
  status=$?
[ "$status" -eq 0 ] || e2e_fail "page --thumbnails: status $status: $(cat "$E2E_LOG/err")"
[ "$(cat "$E2E_LOG/out")" = $'THUMBS.HTM: 5 pictures\n5 thumbnails: 3 made, 0 current, 2 kept as they are' ] ||
  e2e_fail "page --thumbnails printed: $(cat "$E2E_LOG/out")"
[ ! -s "$E2E_LOG/err" ] || e2e_fail "page --thumbnails wrote to standard error: $(cat "$E2E_LOG/err")"
cmp "$cmd_dir/THUMBS.HTM" "$E2E_LOG/alt-t.htm" || e2e_fail "the command's page differs from Alt-T's"

# A picture replaced by a bigger one is made again at the box's size; a removed picture's
# thumbnail goes; the rest stay current.
thumb="$cmd_dir/pics/CRVTHUMB/80x60"
[ "$(vipsheader -f width "$thumb/still.gif.jpg")" = 48 ] || e2e_fail "still.gif's thumbnail is larger than the picture"
vips black "$E2E_LOG/big.v" 200 150 --bands 3
vips gifsave "$E2E_LOG/big.v" "$cmd_dir/pics/still.gif"
rm "$cmd_dir/pics/clear.png"
"$bin" -C "$cmd_dir" page "thumbnail walk" --thumbnails </dev/null >"$E2E_LOG/out" 2>"$E2E_LOG/err" ||
  e2e_fail "page --thumbnails again: $(cat "$E2E_LOG/err")"
[ "$(tail -n 1 "$E2E_LOG/out")" = "4 thumbnails: 1 made, 1 current, 2 kept as they are" ] ||
  e2e_fail "after the changes page --thumbnails printed: $(cat "$E2E_LOG/out")"
[ "$(vipsheader -f width "$thumb/still.gif.jpg")x$(vipsheader -f height "$thumb/still.gif.jpg")" = 80x60 ] ||
  e2e_fail "the bigger still.gif's thumbnail is not twice the box"
[ ! -e "$thumb/clear.png.png" ] || e2e_fail "the removed picture's thumbnail is still there"
rm -rf "$key_dir"
e2e_pass
