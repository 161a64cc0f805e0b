# Item 5 of the main menu shows "Your System Settings" with the stored working directory; Esc
# returns to the menu with item 5 highlighted; Esc there ends the program.
source "$(dirname "$0")/lib.sh"

E2E_DIR="$(mktemp -d /tmp/corvik-e2e-XXXXXX)"
e2e_seed_records "$1" "$E2E_DIR"
e2e_start "$1" "$E2E_DIR"
e2e_wait "Press Any Key To Continue"
e2e_keys Space
e2e_wait "Create HTML Pages From Your Images"

e2e_text 5
e2e_keys Enter
e2e_wait "Your System Settings"
e2e_wait "Working Directory:"
e2e_wait "║$E2E_DIR/"
e2e_keys Escape
e2e_wait_gone "Your System Settings"
e2e_wait "Create HTML Pages From Your Images"
plain="$(e2e_colour_at "2...Create and View_HTML Page")"
[ "$(e2e_colour_at "5...Manual Access To System File")" != "$plain" ] || e2e_fail "item 5 is not highlighted"
[ "$(e2e_colour_at "1...Define HTML Schemes")" = "$plain" ] || e2e_fail "item 1 is still highlighted"

e2e_keys Escape
e2e_exited 0
e2e_terminal_restored
e2e_pass
