# A damaged scheme file (random bytes): the stop window names it with the error text, Enter
# shows it again, Esc ends the program without the title box and with the terminal as it was.
source "$(dirname "$0")/lib.sh"

E2E_DIR="$(mktemp -d /tmp/corvik-e2e-XXXXXX)"
head -c 4096 /dev/urandom >"$E2E_DIR/CRVG.DAT"
cp "$E2E_DIR/CRVG.DAT" "$E2E_LOG/CRVG.DAT.before"
message="'Cannot Open CRVG.DAT - Error: INVALID DATA FI"   # the window cuts it to 46 characters

e2e_start "$1" "$E2E_DIR"
e2e_wait "$message"
e2e_wait "Press Esc to quit program, Enter to continue"
e2e_keys Enter
e2e_keys Enter
e2e_settle key || e2e_fail "Enter ended the program"
e2e_screen | grep -qF "$message" || e2e_fail "the stop window did not come back after Enter"
e2e_screen | grep -qF "Press Any Key To Continue" && e2e_fail "start-up went on past the damaged file"

e2e_keys Escape
e2e_exited 0
e2e_terminal_restored
cmp -s "$E2E_DIR/CRVG.DAT" "$E2E_LOG/CRVG.DAT.before" || e2e_fail "the damaged file was changed"
[ ! -e "$E2E_DIR/CDEF.DAT" ] || e2e_fail "start-up went on to the next file"
e2e_pass
