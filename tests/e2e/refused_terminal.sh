# A terminal without cursor addressing (TERM=dumb) or one the terminal database does not know
# is refused at start: one line on standard error naming the need, status 1, nothing written
# to standard output and nothing made in the directory.
source "$(dirname "$0")/lib.sh"

E2E_DIR="$(mktemp -d /tmp/corvik-e2e-XXXXXX)"
tmux -L "$E2E_SOCK" -f /dev/null new-session -d -x 80 -y 25 -s main "sleep 3600"
for term in dumb no-such-terminal; do
  rm -f "$E2E_LOG/status"
  # Standard input is the pane's terminal, as it is for a user; the outputs go to files.
  tmux -L "$E2E_SOCK" new-window -t main -c "$E2E_DIR" \
    "env TERM=$term LC_ALL=C.UTF-8 $1 >$E2E_LOG/out.$term 2>$E2E_LOG/err.$term; echo \$? >$E2E_LOG/status; sleep 3600"
  for _ in $(seq 1 200); do [ -s "$E2E_LOG/status" ] && break; sleep 0.05; done
  [ -s "$E2E_LOG/status" ] || e2e_fail "TERM=$term: the program did not end"
  status="$(cat "$E2E_LOG/status")"
  [ "$status" = 1 ] || e2e_fail "TERM=$term: exit status $status"
  [ ! -s "$E2E_LOG/out.$term" ] || e2e_fail "TERM=$term: wrote to standard output: $(od -c "$E2E_LOG/out.$term" | head)"
  [ "$(wc -l <"$E2E_LOG/err.$term")" = 1 ] || e2e_fail "TERM=$term: not one line on standard error: $(cat "$E2E_LOG/err.$term")"
  grep -q "cursor addressing" "$E2E_LOG/err.$term" || e2e_fail "TERM=$term: stderr: $(cat "$E2E_LOG/err.$term")"
  grep -qF "$term" "$E2E_LOG/err.$term" || e2e_fail "TERM=$term: the terminal type is not named"
  [ -z "$(ls -A "$E2E_DIR")" ] || e2e_fail "TERM=$term: created $(ls -A "$E2E_DIR")"
done
e2e_pass
