# Standard input that is not a terminal: the program refuses at once, says why on standard
# error, exits non-zero, and writes nothing to standard output (no screen codes) or the directory.
source "$(dirname "$0")/lib.sh"

E2E_DIR="$(mktemp -d /tmp/corvik-e2e-XXXXXX)"
status=0
(cd "$E2E_DIR" && timeout 10 "$1" </dev/null >"$E2E_LOG/out" 2>"$E2E_LOG/err") || status=$?
[ "$status" -ne 0 ] || { echo "FAIL: exit status 0" >&2; exit 1; }
[ "$status" -ne 124 ] || { echo "FAIL: the program waited instead of ending at once" >&2; exit 1; }
grep -q "standard input is not a terminal" "$E2E_LOG/err" || { echo "FAIL: stderr: $(cat "$E2E_LOG/err")" >&2; exit 1; }
[ ! -s "$E2E_LOG/out" ] || { echo "FAIL: wrote to standard output" >&2; exit 1; }
[ -z "$(ls -A "$E2E_DIR")" ] || { echo "FAIL: created $(ls -A "$E2E_DIR")" >&2; exit 1; }
e2e_pass
