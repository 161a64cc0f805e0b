#!/usr/bin/env bash
# The page command against Alt-C: on copies of the same record files and pictures, `corvik page`
# run as from cron (standard input, output and error not a terminal) and Alt-C on the
# create-and-view form in a real terminal leave the same page, byte for byte, and the same files.
# Usage: page_command.sh BINARY SOURCE_DIR
source "$(dirname "$0")/lib.sh"
bin="$1"
src="$2"

compgen -G "$src/demo/*.[Pp][Nn][Gg]" >/dev/null || e2e_fail "demo/ holds no pictures"
cmd_dir="$E2E_LOG/by-command"
key_dir="$(mktemp -d /tmp/corvik-e2e-XXXXXX)"
mkdir -p "$cmd_dir/demo"
"$src/scripts/seed-records" "$bin" gallery "$cmd_dir" || e2e_fail "seeding the record files"
cp "$src"/demo/* "$cmd_dir/demo/"
cp -a "$cmd_dir/." "$key_dir/"

status=0
(cd / && timeout 20 "$bin" -C "$cmd_dir" page "demo pictures" </dev/null >"$E2E_LOG/out" 2>"$E2E_LOG/err") || status=$?
[ "$status" -eq 0 ] || e2e_fail "page command: status $status: $(cat "$E2E_LOG/err")"
pictures="$(ls "$cmd_dir/demo" | grep -ci '\.png$')"
[ "$(cat "$E2E_LOG/out")" = "GALLERY.HTM: $pictures pictures" ] || e2e_fail "page command printed: $(cat "$E2E_LOG/out")"
[ ! -s "$E2E_LOG/err" ] || e2e_fail "page command wrote to standard error: $(cat "$E2E_LOG/err")"

e2e_start "$bin" "$key_dir"
e2e_open_form           # the first scheme in key order: Demo Pictures
e2e_screen | grep -qF "Demo Pictures" || e2e_fail "not the Demo Pictures scheme"
e2e_create_page "$key_dir/GALLERY.HTM"
e2e_leave_form
e2e_exited 0

cmp "$cmd_dir/GALLERY.HTM" "$key_dir/GALLERY.HTM" || e2e_fail "the command's page differs from Alt-C's"
cmp "$cmd_dir/CIN.TXT" "$key_dir/CIN.TXT" || e2e_fail "the listings differ"
diff <(ls -A "$cmd_dir") <(ls -A "$key_dir") >&2 || e2e_fail "the two left different files"
grep -qF 'BGCOLOR=red    >' "$cmd_dir/GALLERY.HTM" || e2e_fail "not the seeded scheme's page"
e2e_pass
