# Ctrl-Z while a viewer holds the terminal stops the job as the shell would, and fg leaves the
# viewer in charge of its screen: Corvik draws nothing until the viewer ends (its message
# screen, drawn before the viewer started, is what the shell's screen shows around the job
# control's lines), then asks for the key on its message screen.
source "$(dirname "$0")/lib.sh"
VIEWER_DIR="$(mktemp -d /tmp/corvik-viewer-XXXXXX)"
VIEWER="$VIEWER_DIR/fake-pager"  # a pager's part in job control, as less plays it
cp "$2/tests/fixtures/viewing/fake-pager" "$VIEWER"
chmod 755 "$VIEWER"
source "$2/tests/fixtures/viewing/seed.sh"
trap 'e2e_cleanup; rm -rf "$VIEWER_DIR"' EXIT

printf '<HTML>\r\n<HEAD><TITLE>Harbour Walk</TITLE></HEAD>\r\n<BODY>\r\n<P>source marker 4711</P>\r\n</BODY>\r\n</HTML>\r\n' \
  >"$E2E_DIR/GALLERY.HTM"

# An interactive shell with job control in the pane; Corvik is started from it.
tmux -L "$E2E_SOCK" -f /dev/null new-session -d -x 80 -y 25 -s main "sleep 3600"
tmux -L "$E2E_SOCK" set-option -g escape-time 0
tmux -L "$E2E_SOCK" set-option -g extended-keys always
tmux -L "$E2E_SOCK" new-window -t main -c "$E2E_DIR" \
  "env -i HOME=$E2E_DIR PATH=$PATH TERM=tmux-256color LC_ALL=C.UTF-8 HISTFILE= PS1='e2e-shell> ' bash --norc --noprofile -i"
e2e_wait "e2e-shell>"
e2e_text "$1"
e2e_keys Enter
seed_open_form

e2e_keys M-v
e2e_wait "source marker 4711"
e2e_settle child key || e2e_fail "Corvik ended with the viewer"  # the viewer has started and waits for a key
e2e_keys C-z
e2e_wait "Stopped"
[ "$(e2e_screen | grep -v '^ *$' | tail -n 1)" = "e2e-shell>" ] || e2e_fail "the shell's prompt is not back"
e2e_settle stopped stopped || e2e_fail "Corvik ended instead of stopping"  # what it drew is on the screen
# A drawing of Corvik's would have wiped the shell's lines: they are still there, under the
# message screen, and the form is nowhere.
e2e_screen | grep -qF "Stopped" || e2e_fail "Corvik drew over the shell while the job was stopped"
[ "$(e2e_screen | grep -v '^ *$' | tail -n 1)" = "e2e-shell>" ] || e2e_fail "Corvik drew while the job was stopped"
e2e_screen | grep -qF "Description of Scheme" && e2e_fail "Corvik drew its form while the job was stopped"

e2e_text fg
e2e_keys Enter
e2e_wait "source marker 4711"
e2e_wait "<TITLE>Harbour Walk</TITLE>"
e2e_settle child key || e2e_fail "Corvik ended after fg"  # Corvik waits for the viewer, the viewer for a key
e2e_wait "source marker 4711"
if e2e_screen | grep -qF -e "Description of Scheme" -e "On Return from Process"; then
  e2e_fail "Corvik drew over the viewer after fg"
fi

# The viewer still reads its keys: the terminal is in its modes, not ours.
e2e_keys q
e2e_wait "On Return from Process Press Any Key To Return To Your Program"
e2e_keys Space
e2e_wait "Description of Scheme"
e2e_leave_form
e2e_wait_gone "Create HTML Pages From Your Images"
e2e_text 'echo CORVIK-EXITED $?'
e2e_keys Enter
e2e_wait "CORVIK-EXITED 0"
e2e_pass
