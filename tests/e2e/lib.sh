# Helpers for end-to-end tests: the real binary in tmux at 80 x 25.
# Usage in a test script:  source "$(dirname "$0")/lib.sh"; e2e_start "$1"; ...; e2e_pass
set -euo pipefail

E2E_BIN=""
E2E_SOCK="corvik-e2e-$$-$RANDOM"
E2E_DIR=""

e2e_cleanup() {
  tmux -L "$E2E_SOCK" kill-server 2>/dev/null || true
  [ -n "$E2E_DIR" ] && rm -rf "$E2E_DIR"
}
trap e2e_cleanup EXIT

e2e_fail() {
  echo "FAIL: $*" >&2
  echo "--- screen ---" >&2
  e2e_screen >&2 || true
  exit 1
}

# e2e_start BINARY [DIR]: starts the program in DIR (a new scratch directory by default).
e2e_start() {
  E2E_BIN="$1"
  E2E_DIR="${2:-$(mktemp -d /tmp/corvik-e2e-XXXXXX)}"
  tmux -L "$E2E_SOCK" -f /dev/null new-session -d -x 80 -y 25 -s main "sleep 3600"
  tmux -L "$E2E_SOCK" set-option -g escape-time 0
  tmux -L "$E2E_SOCK" set-option -g extended-keys always
  tmux -L "$E2E_SOCK" set-option -g default-terminal "tmux-256color" 2>/dev/null || true
  tmux -L "$E2E_SOCK" new-window -t main -c "$E2E_DIR" \
    "env LC_ALL=C.UTF-8 TERM=tmux-256color PATH=$PATH $E2E_BIN; echo; echo CORVIK-EXITED \$?; stty -a | tr '\n' ' ' | head -c 2000; sleep 3600"
}

e2e_screen() { tmux -L "$E2E_SOCK" capture-pane -p -t main; }

# e2e_keys KEY...: tmux send-keys names (Enter, Escape, Down, M-b, C-x, or literal text with -l).
e2e_keys() { tmux -L "$E2E_SOCK" send-keys -t main "$@"; }
e2e_text() { tmux -L "$E2E_SOCK" send-keys -t main -l "$1"; }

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

e2e_pass() { echo "PASS: $(basename "$0")"; }
