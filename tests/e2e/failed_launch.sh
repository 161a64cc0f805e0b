# A viewer that prints a line and exits 3: its output, the line saying how it ended and the
# return prompt stay on the screen until a key, and then the form comes back.
source "$(dirname "$0")/lib.sh"
VIEWER_DIR="$(mktemp -d /tmp/corvik-viewer-XXXXXX)"
VIEWER="$VIEWER_DIR/failing-viewer"
printf '#!/bin/sh\necho "failing viewer output on $1"\nexit 3\n' >"$VIEWER"
chmod 755 "$VIEWER"
source "$2/tests/fixtures/viewing/seed.sh"
trap 'e2e_cleanup; rm -rf "$VIEWER_DIR"' EXIT

e2e_start "$1" "$E2E_DIR"
seed_open_form
e2e_keys M-v
e2e_wait "failing-viewer ended with status 3"
e2e_wait "On Return from Process Press Any Key To Return To Your Program"
# In that order, one under the other, at the end of what is on the screen.
shown="$(e2e_screen | grep -v '^ *$' | tail -n 3)"
expected="failing viewer output on $E2E_DIR/GALLERY.HTM
failing-viewer ended with status 3
On Return from Process Press Any Key To Return To Your Program"
[ "$shown" = "$expected" ] || e2e_fail "not the output, the status line and the prompt:
$shown"
e2e_settle key || e2e_fail "the program ended before the key"  # and nothing takes the screen back
[ "$(e2e_screen | grep -v '^ *$' | tail -n 3)" = "$expected" ] || e2e_fail "the screen changed before the key"

e2e_keys Space
e2e_wait "Description of Scheme"
e2e_wait_gone "ended with status 3"
e2e_wait_gone "On Return from Process"
seed_leave
e2e_terminal_restored
e2e_pass
