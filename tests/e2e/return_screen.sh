# The return screen is there while a program runs: drawn before it starts, on a terminal
# cleared of what was there, so a program that shows nothing in the terminal (a graphical
# browser) leaves it in view, and a second launch shows nothing of what the first printed.
source "$(dirname "$0")/lib.sh"
VIEWER_DIR="$(mktemp -d /tmp/corvik-viewer-XXXXXX)"
VIEWER="$VIEWER_DIR/viewer"
# The first run prints a line and ends; the second prints nothing and waits to be let go.
cat >"$VIEWER" <<'SH'
#!/bin/sh
here="$(dirname "$0")"
if [ ! -e "$here/first-ran" ]; then
  : >"$here/first-ran"
  echo "first program output"
  exit 0
fi
: >"$here/second-running"
while [ ! -e "$here/let-go" ]; do sleep 0.05; done
exit 0
SH
chmod 755 "$VIEWER"
source "$2/tests/fixtures/viewing/seed.sh"
trap 'e2e_cleanup; rm -rf "$VIEWER_DIR"' EXIT

e2e_start "$1" "$E2E_DIR"
seed_open_form
e2e_keys M-v
e2e_wait "On Return from Process Press Any Key To Return To Your Program"
for ((i = 0; i < 200; i++)); do [ -e "$VIEWER_DIR/first-ran" ] && break; sleep 0.05; done
[ -e "$VIEWER_DIR/first-ran" ] || e2e_fail "the viewer did not run"
e2e_settle key || e2e_fail "the program ended after the first launch"
e2e_keys Space
e2e_wait "Description of Scheme"

e2e_keys M-v
for ((i = 0; i < 200; i++)); do [ -e "$VIEWER_DIR/second-running" ] && break; sleep 0.05; done
[ -e "$VIEWER_DIR/second-running" ] || e2e_fail "the viewer did not run a second time"
e2e_settle child || e2e_fail "Corvik ended while the viewer ran"  # waiting for it: all is drawn
shown="$(e2e_screen)"
grep -qF "On Return from Process Press Any Key To Return To Your Program" <<<"$shown" ||
  e2e_fail "no return screen while the program runs"
# The colours in force where the line starts: tmux writes a colour only where it changes, so
# the last background set before the line, on whichever row, is the line's.
before="$(e2e_screen_colours)"
before="${before%%On Return from Process*}"
grep -o $'\e\[[0-9;]*m' <<<"$before" | grep -E '\[(4[0-7]|10[0-7])m|;4[0-7]m' | tail -n 1 | grep -qF '[44m' ||
  e2e_fail "the return line is not on blue"
grep -qF "first program output" <<<"$shown" && e2e_fail "the first program's output is still on the screen"
grep -qF "Description of Scheme" <<<"$shown" && e2e_fail "the form shows while the program runs"

: >"$VIEWER_DIR/let-go"
e2e_settle key || e2e_fail "Corvik ended after the viewer"
e2e_wait "On Return from Process Press Any Key To Return To Your Program"
e2e_keys Space
e2e_wait "Description of Scheme"
e2e_wait_gone "On Return from Process"
seed_leave
e2e_terminal_restored
e2e_pass
