# SIGTERM and SIGHUP while a form is open: the program ends at once, the terminal has the modes
# it had before the start, and every record stored before the signal is in the file (the one
# being typed is not).
source "$(dirname "$0")/lib.sh"

E2E_DIR="$(mktemp -d /tmp/corvik-e2e-XXXXXX)"
e2e_seed_records "$1" "$E2E_DIR"


ctrl_enter() { e2e_bytes 1b 5b 31 33 3b 35 75; }  # the kitty form: ESC [ 1 3 ; 5 u

stored_count() { sqlite3 "$E2E_DIR/CRVG.DAT" 'select count(*) from records'; }
# How many stored schemes have a description starting with TEXT (the record's first bytes).
described() {
  sqlite3 "$E2E_DIR/CRVG.DAT" "select count(*) from records where substr(data, 1, ${#1}) = cast('$1' as blob)"
}

# add_scheme DESCRIPTION STORED: stores a scheme through the list's Ins and the scheme form (a
# list with no scheme stored opens the form by itself). The file is the program's meanwhile:
# it holds it locked, so the count is the caller's.
add_scheme() {
  [ "$2" = 0 ] || e2e_keys Insert
  e2e_wait "Do You wish To Set Default Values"
  e2e_text n
  e2e_keys Enter
  e2e_wait "Definition of Output HTML pages"
  e2e_text "$1"
  e2e_keys Enter Enter
  e2e_text "SIG.HTM"
  e2e_keys Enter
  ctrl_enter
  e2e_wait "Maintain Schemes"
  e2e_wait "$1"
}

# round SIGNAL STATUS DESCRIPTION: a start, one scheme stored, a second one half typed in the
# form, then the signal.
round() {
  local signal="$1" status="$2" description="$3" before
  before="$(stored_count)"
  rm -f "$E2E_LOG/stty.before" "$E2E_LOG/stty.after"
  e2e_start "$E2E_BIN_ARG" "$E2E_DIR"
  e2e_wait "Press Any Key To Continue"
  e2e_keys Space
  e2e_wait "Create HTML Pages From Your Images"
  e2e_text 1
  e2e_keys Enter
  [ "$before" = 0 ] || e2e_wait "Maintain Schemes"
  add_scheme "$description" "$before"

  e2e_keys Insert
  e2e_wait "Do You wish To Set Default Values"
  e2e_text n
  e2e_keys Enter
  e2e_wait "Definition of Output HTML pages"
  e2e_text "Never stored"
  e2e_wait "Never stored"

  kill "-$signal" "$(e2e_program_pid)"
  e2e_exited "$status"
  e2e_terminal_restored
  [ "$(stored_count)" = "$((before + 1))" ] || e2e_fail "after $signal: $(stored_count) records, expected $((before + 1))"
  [ "$(described "$description")" = 1 ] || e2e_fail "after $signal: the stored scheme is not there"
  [ "$(described "Never stored")" = 0 ] || e2e_fail "after $signal: the scheme being typed was stored"
  [ "$(sqlite3 "$E2E_DIR/CRVG.DAT" 'pragma integrity_check')" = "ok" ] || e2e_fail "after $signal: the file is damaged"
  tmux -L "$E2E_SOCK" kill-server 2>/dev/null || true
  echo "$signal: ended with $status, terminal restored, $(stored_count) records"
}

E2E_BIN_ARG="$1"
round TERM 143 "Stored before SIGTERM"
round HUP 129 "Stored before SIGHUP"
sqlite3 "$E2E_DIR/CRVG.DAT" 'select count(*) from records' | grep -qx 2 || e2e_fail "records lost between the rounds"
e2e_pass
