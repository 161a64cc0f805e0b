# SIGTERM while the viewer holds the terminal: Corvik ends with the terminal restored and takes
# the viewer with it, so nothing is left running in the user's terminal.
source "$(dirname "$0")/lib.sh"
VIEWER_DIR="$(mktemp -d /tmp/corvik-viewer-XXXXXX)"
cp "$2/tests/fixtures/viewing/sleepy-viewer" "$VIEWER_DIR/sleepy-viewer"
VIEWER="$VIEWER_DIR/sleepy-viewer"
source "$2/tests/fixtures/viewing/seed.sh"

e2e_start "$1" "$E2E_DIR"
seed_open_form
e2e_keys M-v
e2e_wait "sleepy viewer running"
for _ in $(seq 1 100); do [ -s "$VIEWER_DIR/viewer.pid" ] && break; sleep 0.05; done
viewer=$(cat "$VIEWER_DIR/viewer.pid")
kill -0 "$viewer" 2>/dev/null || e2e_fail "the viewer is not running"

corvik=$(e2e_program_pid) || e2e_fail "no corvik process"
kill -TERM "$corvik"
e2e_exited 143
e2e_terminal_restored
for _ in $(seq 1 100); do kill -0 "$viewer" 2>/dev/null || break; sleep 0.05; done
kill -0 "$viewer" 2>/dev/null && { kill "$viewer"; e2e_fail "the viewer was left running"; }
rm -rf "$VIEWER_DIR"
e2e_pass
