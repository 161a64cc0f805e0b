# Alt-V in the create-and-view form with a pager as the viewer (a fake that shows the file on
# the terminal's other screen and waits for q, as a pager does): the page source shows in the
# terminal, q leaves it, the return line waits for a key, and the form is redrawn intact.
source "$(dirname "$0")/lib.sh"
VIEWER_DIR="$(mktemp -d /tmp/corvik-viewer-XXXXXX)"
VIEWER="$VIEWER_DIR/fake-pager"
cp "$2/tests/fixtures/viewing/fake-pager" "$VIEWER"
chmod 755 "$VIEWER"
source "$2/tests/fixtures/viewing/seed.sh"
trap 'e2e_cleanup; rm -rf "$VIEWER_DIR"' EXIT

printf '<HTML>\r\n<HEAD><TITLE>Harbour Walk</TITLE></HEAD>\r\n<BODY>\r\n<P>source marker 4711</P>\r\n</BODY>\r\n</HTML>\r\n' \
  >"$E2E_DIR/GALLERY.HTM"

e2e_start "$1" "$E2E_DIR"
seed_open_form
before="$(e2e_screen)"

e2e_keys M-v
e2e_wait "source marker 4711"
e2e_wait "<TITLE>Harbour Walk</TITLE>"
e2e_keys q
e2e_wait "On Return from Process Press Any Key To Return To Your Program"
e2e_wait_gone "source marker 4711"
[ "$(cat "$VIEWER.args")" = "$E2E_DIR/GALLERY.HTM" ] || e2e_fail "the viewer was given: $(cat "$VIEWER.args")"

e2e_keys Space
e2e_wait_gone "On Return from Process"
e2e_wait "Description of Scheme"
after="$(e2e_screen)"
[ "$before" = "$after" ] || e2e_fail "form not redrawn intact:
$(diff <(printf '%s\n' "$before") <(printf '%s\n' "$after"))"

seed_leave
e2e_pass
