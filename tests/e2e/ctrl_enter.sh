# Ctrl-Enter as the terminal sends it: Alt-Enter (the stand-in), the kitty form and the xterm
# form. In the defaults form Ctrl-Enter saves and closes it where plain Enter would only move
# to the next field; in the settings form, after a typed character, it closes the form where a
# stray Esc would only undo the typing.
source "$(dirname "$0")/lib.sh"

E2E_DIR="$(mktemp -d /tmp/corvik-e2e-XXXXXX)"
e2e_seed_records "$1" "$E2E_DIR"
e2e_start "$1" "$E2E_DIR"
e2e_wait "Press Any Key To Continue"
e2e_keys Space
e2e_wait "Create HTML Pages From Your Images"

send_ctrl_enter() {
  case "$1" in
    alt) e2e_keys M-Enter ;;
    kitty) e2e_bytes 1b 5b 31 33 3b 35 75 ;;         # ESC [ 1 3 ; 5 u
    xterm) e2e_bytes 1b 5b 32 37 3b 35 3b 31 33 7e ;; # ESC [ 2 7 ; 5 ; 1 3 ~
  esac
}

for form in alt kitty xterm; do
  e2e_text 3
  e2e_keys Enter
  e2e_wait "Default Settings"
  e2e_wait "Record will be Changed"
  send_ctrl_enter "$form"
  e2e_wait_gone "Default Settings" 5
  e2e_wait "Create HTML Pages From Your Images"

  e2e_text 5
  e2e_keys Enter
  e2e_wait "Your System Settings"
  e2e_text x
  send_ctrl_enter "$form"
  e2e_wait_gone "Your System Settings" 5
  e2e_wait "Create HTML Pages From Your Images"
done

e2e_keys Escape
e2e_exited 0
e2e_terminal_restored
e2e_pass
