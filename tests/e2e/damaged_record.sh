# A scheme file whose only scheme another program stored one byte short (the sqlite3 shell,
# past the table's check): the scheme list names the file and the record in the message box
# instead of taking the file for empty and opening the add form, a key goes back to the main
# menu, and the file's bytes are the same after the program has ended.
source "$(dirname "$0")/lib.sh"

E2E_DIR="$(mktemp -d /tmp/corvik-e2e-XXXXXX)"
e2e_seed_records "$1" "$E2E_DIR"
sqlite3 "$E2E_DIR/CRVG.DAT" "PRAGMA ignore_check_constraints = ON;
  INSERT INTO records(data, key) VALUES(CAST(printf('%-304s', 'Alpha') AS BLOB), CAST(printf('%-65s', 'ALPHA') AS BLOB));"
cp "$E2E_DIR/CRVG.DAT" "$E2E_LOG/CRVG.DAT.before"

e2e_start "$1" "$E2E_DIR"
e2e_wait "Press Any Key To Continue"
e2e_keys Space
e2e_wait "1...Define HTML Schemes"
e2e_keys Enter
e2e_wait "Cannot Read CRVG.DAT - DAMAGED RECORD 1"
e2e_screen | grep -qF "Any Key To Return" || e2e_fail "not the message box"
e2e_keys Enter
e2e_wait_gone "Cannot Read CRVG.DAT"
e2e_wait "5...Manual Access To System File"
e2e_screen | grep -qF "Do You wish To Set Default Values" && e2e_fail "the add form was opened"
e2e_screen | grep -qF "Maintain Schemes" && e2e_fail "the list stayed open"

e2e_keys Escape
e2e_exited 0
e2e_terminal_restored
cmp -s "$E2E_DIR/CRVG.DAT" "$E2E_LOG/CRVG.DAT.before" || e2e_fail "the damaged file was changed"
e2e_pass
