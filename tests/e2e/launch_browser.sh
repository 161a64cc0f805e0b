# Alt-B in the create-and-view form, "2", Enter: browser 2 gets the page's path, the return
# line waits for a key, and the key brings back the browser menu with item 2 highlighted.
source "$(dirname "$0")/lib.sh"
source "$2/tests/fixtures/viewing/seed.sh"

# The colour sequence in force where an item's text starts on the screen.
item_colour() {
  local line
  line="$(tmux -L "$E2E_SOCK" capture-pane -p -e -t main | grep -F -- "$1")" || e2e_fail "no item $1"
  line="${line%%"$1"*}"
  printf '%s' "${line##*$'\e'}"
}

e2e_start "$1" "$E2E_DIR"
seed_open_form
e2e_keys M-b
e2e_wait "Select Your Browser Please"
[ "$(item_colour "2...Browser 2")" = "$(item_colour "3...Browser 3")" ] || e2e_fail "menu does not open on item 1"

e2e_text 2
e2e_keys Enter
e2e_wait "On Return from Process Press Any Key To Return To Your Program"
got="$(cat "$E2E_DIR/b2/fake-browser.args" 2>/dev/null)" || e2e_fail "browser 2 did not run"
[ "$got" = "$E2E_DIR/GALLERY.HTM" ] || e2e_fail "browser 2 got '$got'"
for n in 1 3; do
  [ ! -e "$E2E_DIR/b$n/fake-browser.args" ] || e2e_fail "browser $n ran too"
done

e2e_keys Space
e2e_wait "Select Your Browser Please"
e2e_wait_gone "On Return from Process"
[ "$(item_colour "2...Browser 2")" != "$(item_colour "3...Browser 3")" ] || e2e_fail "item 2 not highlighted"
[ "$(item_colour "1...Browser 1")" = "$(item_colour "3...Browser 3")" ] || e2e_fail "item 1 still highlighted"

e2e_keys Escape
e2e_wait_gone "Select Your Browser Please"
e2e_wait "Description of Scheme"
seed_leave
e2e_pass
