# Helpers for end-to-end tests: the real binary in tmux at 80 x 25.
# Usage in a test script:  source "$(dirname "$0")/lib.sh"; e2e_start "$1"; ...; e2e_pass
#
# The pane runs the program and, once it has ended, prints "CORVIK-EXITED <status>" and the
# terminal's modes. The modes before the start and after the end are also kept in files, so a
# script can check that the program gave the terminal back as it found it (e2e_terminal_restored).
set -euo pipefail

E2E_BIN=""
E2E_SOCK="corvik-e2e-$$-$RANDOM"
E2E_DIR=""
E2E_LOG="$(mktemp -d /tmp/corvik-e2e-log-XXXXXX)"
E2E_SRC="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

e2e_cleanup() {
  tmux -L "$E2E_SOCK" kill-server 2>/dev/null || true
  [ -n "$E2E_DIR" ] && rm -rf "$E2E_DIR"
  rm -rf "$E2E_LOG"
}
trap e2e_cleanup EXIT

e2e_fail() {
  echo "FAIL: $*" >&2
  echo "--- screen ---" >&2
  e2e_screen >&2 || true
  exit 1
}

# e2e_start BINARY [DIR]: starts the program in DIR (a new scratch directory by default).
# The pane's command is a shell line: every path and PATH itself go into it quoted.
e2e_start() {
  E2E_BIN="$1"
  E2E_DIR="${2:-$(mktemp -d /tmp/corvik-e2e-XXXXXX)}"
  local pane
  printf -v pane 'stty -a >%q; env LC_ALL=C.UTF-8 TERM=tmux-256color PATH=%q %q; s=$?; stty -a >%q; echo; echo CORVIK-EXITED $s; stty -a | tr %q %q | head -c 2000; sleep 3600' \
    "$E2E_LOG/stty.before" "$PATH" "$E2E_BIN" "$E2E_LOG/stty.after" '\n' ' '
  tmux -L "$E2E_SOCK" -f /dev/null new-session -d -x 80 -y 25 -s main "sleep 3600"
  tmux -L "$E2E_SOCK" set-option -g escape-time 0
  tmux -L "$E2E_SOCK" set-option -g extended-keys always
  tmux -L "$E2E_SOCK" set-option -g default-terminal "tmux-256color" 2>/dev/null || true
  tmux -L "$E2E_SOCK" new-window -t main -c "$E2E_DIR" "$pane"
}

e2e_screen() { tmux -L "$E2E_SOCK" capture-pane -p -t main; }
# The screen with its colours as escape sequences.
e2e_screen_colours() { tmux -L "$E2E_SOCK" capture-pane -p -e -t main; }

# e2e_keys KEY...: tmux send-keys names (Enter, Escape, Down, M-b, C-x, or literal text with -l).
e2e_keys() { tmux -L "$E2E_SOCK" send-keys -t main "$@"; }
e2e_text() { tmux -L "$E2E_SOCK" send-keys -t main -l "$1"; }
# e2e_bytes HEX...: raw bytes, as a terminal would send them (e2e_bytes 1b 5b 31 33 3b 35 75).
e2e_bytes() { tmux -L "$E2E_SOCK" send-keys -t main -H "$@"; }

# e2e_wait TEXT [SECONDS]: polls the screen until TEXT shows.
e2e_wait() {
  local text="$1" limit="${2:-10}" i
  for ((i = 0; i < limit * 20; i++)); do
    if e2e_screen | grep -qF -- "$text"; then return 0; fi
    sleep 0.05
  done
  e2e_fail "timed out waiting for: $text"
}

# e2e_wait_gone TEXT [SECONDS]: polls until TEXT is no longer shown.
e2e_wait_gone() {
  local text="$1" limit="${2:-10}" i
  for ((i = 0; i < limit * 20; i++)); do
    if ! e2e_screen | grep -qF -- "$text"; then return 0; fi
    sleep 0.05
  done
  e2e_fail "still showing: $text"
}

# e2e_colour_at TEXT: the colour sequence in force where TEXT starts on the screen (for
# telling a highlighted menu item from the others).
e2e_colour_at() {
  local line
  line="$(e2e_screen_colours | grep -F -- "$1" | head -n 1)" || e2e_fail "not on the screen: $1"
  line="${line%%"$1"*}"
  line="${line%"${line##*[! ]}"}"  # blanks before the text may carry the same colour
  printf '%s' "${line##*$'\e'}"
}

# e2e_exited [STATUS]: waits for the program to end (with STATUS, 0 by default).
e2e_exited() { e2e_wait "CORVIK-EXITED ${1:-0}"; }

# e2e_terminal_restored: after the program has ended, the terminal's modes are the ones it
# had before the start.
e2e_terminal_restored() {
  local i
  for ((i = 0; i < 100; i++)); do
    [ -s "$E2E_LOG/stty.after" ] && break
    sleep 0.05
  done
  [ -s "$E2E_LOG/stty.before" ] || e2e_fail "no terminal modes taken before the start"
  [ -s "$E2E_LOG/stty.after" ] || e2e_fail "no terminal modes taken after the end"
  diff "$E2E_LOG/stty.before" "$E2E_LOG/stty.after" >&2 || e2e_fail "terminal modes differ after the program ended"
}

# e2e_seed_records BINARY DIR: writes the record files of a program started before into DIR
# (both single records present, no schemes).
e2e_seed_records() { "$E2E_SRC/scripts/seed-records" "$1" started "$2"; }

e2e_pass() { echo "PASS: $(basename "$0")"; }

# e2e_to_field LABEL: presses Down until the cursor is in the entry on LABEL's row, as a user
# moves to a field by what it is called; fails when it is not reached within 40 fields.
e2e_to_field() {
  local label="$1" row i
  row="$(e2e_screen | awk -v l="$label" 'index($0, l) { print NR; exit }')"
  [ -n "$row" ] || e2e_fail "no field labelled $label on the screen"
  for ((i = 0; i < 40; i++)); do
    [ "$(($(tmux -L "$E2E_SOCK" display-message -p -t main '#{cursor_y}') + 1))" -eq "$row" ] && return 0
    e2e_keys Down
    sleep 0.02
  done
  e2e_fail "the cursor never reached the field labelled $label"
}

# e2e_child_of PID: the first child of PID; nothing when it has none.
e2e_child_of() {
  local p stat fields
  for p in /proc/[0-9]*; do
    read -r stat 2>/dev/null <"$p/stat" || continue
    read -r -a fields <<<"${stat##*) }"  # after the command name: state, parent, ...
    if [ "${fields[1]:-}" = "$1" ]; then
      echo "${p#/proc/}"
      return 0
    fi
  done
}

# The program's process: the child of the pane's shell.
e2e_program_pid() {
  local pid
  pid="$(e2e_child_of "$(tmux -L "$E2E_SOCK" display-message -p -t main '#{pane_pid}')")"
  [ -n "$pid" ] || e2e_fail "no program running in the pane"
  echo "$pid"
}

# The system calls e2e_settle looks for, by this machine's numbers: read, and the waits for a
# child (wait4, waitid, and waitpid where the machine has it). A machine not named here has
# none, and e2e_process_is says so rather than guess.
case "$(uname -m)" in
  x86_64 | amd64) E2E_SYS_READ=0 E2E_SYS_WAIT="61 247" ;;
  aarch64 | arm64 | riscv64) E2E_SYS_READ=63 E2E_SYS_WAIT="260 95" ;;
  i386 | i486 | i586 | i686) E2E_SYS_READ=3 E2E_SYS_WAIT="7 114 284" ;;
  *) E2E_SYS_READ="" E2E_SYS_WAIT="" ;;
esac

# e2e_process_is PID WHAT: PID is stopped (WHAT "stopped"), sleeps reading its terminal
# ("key"), or sleeps waiting for a child to end ("child").
e2e_process_is() {
  local stat state call fd
  [ -n "$E2E_SYS_READ" ] ||
    e2e_fail "e2e_process_is: the system call numbers of this machine ($(uname -m)) are not known to lib.sh"
  read -r stat 2>/dev/null <"/proc/$1/stat" || return 1
  state="${stat##*) }"
  state="${state%% *}"
  [ "$2" = stopped ] && { [ "$state" = T ]; return; }
  [ "$state" = S ] || return 1
  read -r call fd _ 2>/dev/null <"/proc/$1/syscall" ||
    e2e_fail "cannot read /proc/$1/syscall: the tests need to see which call the program waits in"
  case "$2" in
    key) [ "$call" = "$E2E_SYS_READ" ] &&
      [ "$(readlink "/proc/$1/fd/$((fd))")" = "$(readlink "/proc/$1/fd/0")" ] ;;
    child) [[ " $E2E_SYS_WAIT " == *" $call "* ]] ;;
    *) e2e_fail "e2e_process_is: no such state: $2" ;;
  esac
}

# e2e_tty_quiet PID: the terminal on PID's standard input holds nothing unread either way:
# every byte sent has been read, and tmux has taken in all that was written.
e2e_tty_quiet() {
  python3 - "$1" 2>/dev/null <<'PY'
import fcntl, os, struct, sys, termios
fd = os.open("/proc/%s/fd/0" % sys.argv[1], os.O_RDONLY | os.O_NOCTTY | os.O_NONBLOCK)
def queued(request):
    return struct.unpack("i", fcntl.ioctl(fd, request, b"\0" * 4))[0]
sys.exit(0 if queued(termios.FIONREAD) == 0 and queued(termios.TIOCOUTQ) == 0 else 1)
PY
}

# e2e_settle WHAT...: polls until the program is as the first WHAT of e2e_process_is says, its
# child as the second (and so on down), and their terminal is quiet: every key sent has been
# acted on and all that was drawn is on the screen, so what the screen shows now stays until
# the next key. Returns 1 as soon as the program has ended; fails when it does not settle
# within 10 seconds.
e2e_settle() {
  local end=$((SECONDS + 10)) pid p what settled
  while ((SECONDS < end)); do
    e2e_screen | grep -qF "CORVIK-EXITED" && return 1
    pid="$(e2e_child_of "$(tmux -L "$E2E_SOCK" display-message -p -t main '#{pane_pid}')")"
    [ -n "$pid" ] || return 1
    p="$pid"
    settled=1
    for what in "$@"; do
      if [ -z "$p" ] || ! e2e_process_is "$p" "$what"; then
        settled=0
        break
      fi
      p="$(e2e_child_of "$p")"
    done
    if ((settled)) && e2e_tty_quiet "$pid"; then return 0; fi
    sleep 0.05
  done
  e2e_fail "the program did not settle as: $*"
}

# e2e_open_form [DOWN...]: from the title box through the main menu's item 2 to the scheme
# picker, then Enter on the scheme the bar stands on after the given keys (none: the first in
# key order); waits for the create-and-view form.
e2e_open_form() {
  e2e_wait "Press Any Key To Continue"
  e2e_keys Enter
  e2e_wait "2...Create and View_HTML Page"
  e2e_keys Down Enter
  e2e_wait "Select a Scheme"
  e2e_keys "$@" Enter
  e2e_wait "Description of Scheme"
}

# e2e_create_page FILE: Alt-C on the create-and-view form; waits until FILE is written and the
# processing window has gone, back on the form.
e2e_create_page() {
  local file="$1" i
  e2e_keys M-c
  for ((i = 0; i < 200; i++)); do
    [ -s "$file" ] && ! e2e_screen | grep -qF "I am Processing" && break
    sleep 0.05
  done
  e2e_wait "Description of Scheme"
}

# e2e_leave_form: from the create-and-view form through the scheme picker and the main menu,
# out of Corvik.
e2e_leave_form() {
  e2e_keys Escape
  e2e_wait "Select a Scheme"
  e2e_keys Escape
  e2e_wait "Create HTML Pages From Your Images"
  e2e_keys Escape
}

# Run on its own (bash tests/e2e/lib.sh), this file checks that its helpers see a failure: a
# wait for text that never shows must fail, and one for text that shows must pass.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  E2E_DIR="$(mktemp -d /tmp/corvik-e2e-XXXXXX)"
  tmux -L "$E2E_SOCK" -f /dev/null new-session -d -x 80 -y 25 -s main "echo helper-check; sleep 3600"
  e2e_wait "helper-check" 5
  if (e2e_wait "never-shown-text" 1) 2>/dev/null; then
    echo "FAIL: e2e_wait passed for text that was not shown" >&2
    exit 1
  fi
  [ "$(tmux -L "$E2E_SOCK" display-message -p -t main '#{pane_width}x#{pane_height}')" = "80x25" ] ||
    { echo "FAIL: the pane is not 80 x 25" >&2; exit 1; }
  e2e_pass
fi
