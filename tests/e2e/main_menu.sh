# A start with both records present: the title box takes a key, the main menu opens with its
# first item highlighted, "e" moves the bar to Exit, and Enter ends the program cleanly.
source "$(dirname "$0")/lib.sh"

E2E_DIR="$(mktemp -d /tmp/corvik-e2e-XXXXXX)"
e2e_seed_records "$1" "$E2E_DIR"
e2e_start "$1" "$E2E_DIR"
e2e_wait "Press Any Key To Continue"
e2e_keys Space
e2e_wait "Create HTML Pages From Your Images"
e2e_wait "5...Manual Access To System File"

plain="$(e2e_colour_at "2...Create and View_HTML Page")"
[ "$(e2e_colour_at "1...Define HTML Schemes")" != "$plain" ] || e2e_fail "item 1 is not highlighted"
[ "$(e2e_colour_at "3...Set Default Scheme")" = "$plain" ] || e2e_fail "item 3 is highlighted too"

e2e_text e
for ((i = 0; i < 100; i++)); do
  [ "$(e2e_colour_at "1...Define HTML Schemes")" = "$plain" ] && break
  sleep 0.05
done
[ "$(e2e_colour_at "1...Define HTML Schemes")" = "$plain" ] || e2e_fail "item 1 still highlighted after e"
[ "$(e2e_colour_at "Exit")" != "$plain" ] || e2e_fail "Exit is not highlighted after e"
e2e_screen | grep -qF "CORVIK-EXITED" && e2e_fail "e alone ended the program"

e2e_keys Enter
e2e_exited 0
e2e_terminal_restored
e2e_pass
