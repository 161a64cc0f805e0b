#!/usr/bin/env bash
# A scheme added by `corvik add` is one the scheme form could have stored: added from the
# defaults with a few fields given, then a second scheme typed in the form with the same
# values (defaults answered Y), both open in the form showing the same screen, colours and
# all, but for the description, and their records are the same bytes after the description.
# Usage: scheme_added_by_command.sh BINARY SOURCE_DIR
source "$(dirname "$0")/lib.sh"
bin="$1"

E2E_DIR="$(mktemp -d /tmp/corvik-e2e-XXXXXX)"
e2e_seed_records "$bin" "$E2E_DIR"  # the defaults: INDEX.HTM, "Pictures", 3 across, 2 down, YES, *.PNG
(cd / && "$bin" -C "$E2E_DIR" add "Command Walk" SWITCH=nocreate FILENAME=WALK.HTM "TITLE=Harbour & Walk" \
  BORDER=2 WIDTH=120 HEIGHT=90 ACROSS=4 LINKS=no PATH=pics/ 'MASK=*.jpg' </dev/null) ||
  e2e_fail "corvik add failed"

e2e_start "$bin" "$E2E_DIR"
e2e_wait "Press Any Key To Continue"
e2e_keys Enter
e2e_wait "Create HTML Pages From Your Images"
e2e_keys Enter  # 1...Define HTML Schemes
e2e_wait "Maintain Schemes"
e2e_wait "Command Walk"
e2e_keys Insert
e2e_wait "Do You wish To Set Default Values"
e2e_text "y"
e2e_keys Enter
e2e_wait "Record will be Added"

# Each field in turn: its text typed over what the defaults put there, or left as it is.
over() { e2e_keys C-Home; e2e_text "$1"; e2e_keys Enter; }
keep() { local i; for ((i = 0; i < $1; i++)); do e2e_keys Enter; done; }
choose() { e2e_text "$1"; e2e_keys Enter; }  # a choice: its first letter moves the bar there
over "Typed Walk"
choose N              # Switch: NoCreate
over "WALK.HTM"
over "Harbour & Walk"
keep 6                # the five colours and the background image
over 2                # Border
keep 4                # Cellpadding, Cellspacing and the two table colours
over 120
over 90
over 4
keep 1                # Down
choose N              # Links: NO
keep 1                # Url
over "pics/"
over "*.jpg"          # the last field: the scheme is stored
e2e_wait "Maintain Schemes"
e2e_wait "Typed Walk"

# Both in the form, in change mode, the bar moved onto each in turn.
form_of() {
  e2e_keys "$@" Enter
  e2e_wait "Record will be Changed"
  e2e_screen_colours | sed 's/Typed Walk  /DESCRIPTION/; s/Command Walk/DESCRIPTION/'
  e2e_keys Escape
  e2e_wait "Maintain Schemes"
}
typed="$(form_of)"        # the bar stands on the scheme just added
commanded="$(form_of Up)"
[ -n "$typed" ] || e2e_fail "no screen of the typed scheme"
for shown in "Harbour & Walk" "Width:120" "Height:90" "Border:2 " "Path:pics/"; do
  grep -qF "$shown" <<<"$(sed 's/\x1b\[[0-9;]*m//g' <<<"$typed")" || e2e_fail "the typed scheme's form lacks $shown"
done
grep -qF "WALK.HTM" <<<"$commanded" || e2e_fail "the added scheme's form is not shown"
diff <(printf '%s\n' "$typed") <(printf '%s\n' "$commanded") >&2 ||
  e2e_fail "the scheme added by the command shows otherwise than the one typed in the form"
e2e_keys Escape
e2e_wait "Create HTML Pages From Your Images"
e2e_keys Escape
e2e_exited 0

records="$(sqlite3 "$E2E_DIR/CRVG.DAT" "SELECT hex(substr(data, 66)) FROM records ORDER BY key")"
[ "$(wc -l <<<"$records")" = 2 ] || e2e_fail "not two schemes: $records"
[ "$(sed -n 1p <<<"$records")" = "$(sed -n 2p <<<"$records")" ] ||
  e2e_fail "the two records differ after the description:"$'\n'"$records"
[ "$(sqlite3 "$E2E_DIR/CRVG.DAT" "SELECT count(*) FROM records WHERE CAST(substr(data, 1, 12) AS TEXT) IN ('Typed Walk  ', 'Command Walk')")" = 2 ] ||
  e2e_fail "the descriptions are not the two given"
e2e_pass
