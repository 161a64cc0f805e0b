#!/usr/bin/env bash
# The bash completion in a real terminal: bash with the completion loaded, in the folder of
# two schemes; Tab completes the command, then a description with a blank in it, which
# readline writes quoted, and the command so completed runs on that scheme.
# Usage: completion_in_terminal.sh BINARY SOURCE_DIR
source "$(dirname "$0")/lib.sh"
bin="$(realpath "$1")"
src="$(realpath "$2")"

E2E_DIR="$(mktemp -d /tmp/corvik-e2e-XXXXXX)"
mkdir "$E2E_DIR/bin" "$E2E_DIR/schemes"
ln -s "$bin" "$E2E_DIR/bin/corvik"
"$bin" -C "$E2E_DIR/schemes" add "Harbour Walk" FILENAME=WALK.HTM LINKS=YES || e2e_fail "adding a scheme"
"$bin" -C "$E2E_DIR/schemes" add "Zoo" FILENAME=ZOO.HTM LINKS=NO || e2e_fail "adding a scheme"
cat >"$E2E_DIR/bashrc" <<RC
PS1='ready\$ '
unset HISTFILE  # nothing written into the folder as the test ends
PATH="$E2E_DIR/bin:\$PATH"
source "$src/completion/corvik.bash"
cd "$E2E_DIR/schemes"
RC
tmux -L "$E2E_SOCK" -f /dev/null new-session -d -x 80 -y 25 -s main \
  "env -i HOME=$E2E_DIR TERM=tmux-256color LC_ALL=C.UTF-8 PATH=/usr/bin:/bin bash --noprofile --rcfile $E2E_DIR/bashrc -i"
e2e_wait 'ready$'

e2e_text "corvik sh"
e2e_keys Tab
e2e_wait '$ corvik show'
e2e_text "har"
e2e_keys Tab
e2e_wait '$ corvik show Harbour\ Walk'
tmux -L "$E2E_SOCK" send-keys -t main -l -- "--js"
e2e_keys Tab
e2e_wait '$ corvik show Harbour\ Walk --json'
e2e_keys Enter
e2e_wait '{"DESCRIPTION": "Harbour Walk", "SWITCH": "", "FILENAME": "WALK.HTM"'
e2e_pass
