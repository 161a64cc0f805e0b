#!/usr/bin/env bash
# The bash completion as bash runs it: the completion function called with the words of a
# command line, as bash splits them ("=" a word of its own), and what it offers; and what it
# offers against what the program's own help says, so that the two cannot drift apart.
# Usage: completion.sh BINARY SOURCE_DIR
set -uo pipefail
bin="$(realpath "$1")"
src="$(realpath "$2")"
work="$(mktemp -d /tmp/corvik-completion-XXXXXX)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
  return 1
}

# The completion is loaded by name, as bash-completion loads it, and registers itself.
mkdir -p "$work/bin" "$work/schemes" "$work/cwd"
ln -s "$bin" "$work/bin/corvik"
export PATH="$work/bin:$PATH"
# shellcheck source=/dev/null
source "$src/completion/corvik.bash"
[ "$(complete -p corvik)" = "complete -F _corvik corvik" ] || fail "complete -p corvik: $(complete -p corvik 2>&1)"

for args in "Harbour Walk FILENAME=WALK.HTM LINKS=YES" "Harbour Night FILENAME=NIGHT.HTM LINKS=NO" \
  "Zoo FILENAME=ZOO.HTM LINKS=YES"; do
  name="${args%% FILENAME=*}"
  read -r -a rest <<<"${args#"$name" }"
  corvik -C "$work/schemes" add "$name" "${rest[@]}" || fail "seeding $name"
done
touch "$work/cwd/schemes.json" "$work/cwd/other.txt"
cd "$work/cwd" || exit 1

# offers WORD... :: EXPECTED...: the replies to completing the last word, in any order.
offers() {
  local -a words=() expected=()
  while [ "$1" != "::" ]; do words+=("$1"); shift; done
  shift
  expected=("$@")
  COMP_WORDS=("${words[@]}")
  COMP_CWORD=$((${#words[@]} - 1))
  COMP_LINE="${words[*]}"
  COMP_POINT=${#COMP_LINE}
  _corvik 2>/dev/null
  local got expected_text
  got="$(printf '%s\n' "${COMPREPLY[@]}" | sort)"
  expected_text="$(printf '%s\n' "${expected[@]}" | sort)"
  [ "$got" = "$expected_text" ] || fail "completing [${words[*]}]: got [${got//$'\n'/|}], not [${expected_text//$'\n'/|}]"
}

d="$work/schemes"
offers corvik "" :: page list show add set remove export import prune help
offers corvik s :: show set
offers corvik - :: -C -h --help -V --version
offers corvik -C "$d" sh :: show
offers corvik -C "$d" show "" :: "Harbour Night" "Harbour Walk" Zoo
offers corvik -C "$d" show har :: "Harbour Night" "Harbour Walk"  # letter case aside, as lookups do
offers corvik -C "$d" page '"Harbour W' :: "Harbour Walk"
offers corvik -C "$d" remove 'Harbour\ N' :: "Harbour Night"
offers corvik "-C$d" set z :: Zoo
offers corvik -C "$d" show x -- :: --exact --json --help
offers corvik -C "$d" page --t :: --thumbnails
offers corvik -C "$d" page --d :: --dry-run
offers corvik -C "$d" page --all "" ::  # --all stands in place of a description
offers corvik -C "$d" page --all --dry-run - :: --thumbnails --html5 --exact --all --dry-run --help
offers corvik -C "$d" page z --dry-run "" ::
offers corvik -C "$d" list - :: --json --help
offers corvik -C "$d" import - :: --replace --help
offers corvik -C "$d" set Zoo WID :: WIDTH=
offers corvik -C "$d" set Zoo TITLE = x cell :: CELLPADDING= CELLSPACING=
offers corvik -C "$d" add New li :: LINK= LINKS=
offers corvik -C "$d" add New DESC ::
offers corvik -C "$d" add "" ::
offers corvik -C "$d" add New LINKS = "" :: YES NO
offers corvik -C "$d" add New LINKS = :: YES NO
offers corvik -C "$d" add New switch = N :: NoCreate
offers corvik -C "$d" add New LINKS=N :: LINKS=NO  # "=" not a word break
offers corvik -C "$d" add New WIDTH = "" ::
offers corvik -C "$d" remove Zoo "" ::
offers corvik -C "$d" import "" :: other.txt schemes.json -
offers corvik -C "$d" import s :: schemes.json
offers corvik -C "$d" import schemes.json "" ::
offers corvik help "" :: page list show add set remove export import prune help
offers corvik --version "" ::
offers corvik list "" ::
# Without -C, the schemes of the current folder (none here; then of the folder with them).
offers corvik show "" ::
(cd "$d" && offers corvik show z :: Zoo) || failures=$((failures + 1))
# -C on a folder with a blank in its name, escaped or quoted as typed.
mkdir "$work/my schemes" && cp "$d/CRVG.DAT" "$work/my schemes/"
offers corvik -C "${work// /\\ }/my\\ schemes" show z :: Zoo
offers corvik -C "\"$work/my schemes\"" show z :: Zoo
# -C with a ~, as the shell expands it.
(HOME="$work" && offers corvik -C "~/schemes" show z :: Zoo) || failures=$((failures + 1))

# What the program says it takes is what the completion offers.
listed="$(corvik --help | sed -n 's/^  \([a-z]\+\) .*/\1/p; s/^  \([a-z]\+\)$/\1/p' | tr '\n' ' ')"
COMP_WORDS=(corvik ""); COMP_CWORD=1; _corvik
[ "$listed" = "${COMPREPLY[*]} " ] || fail "commands: the usage lists [$listed], the completion offers [${COMPREPLY[*]}]"
for command in $listed; do
  synopsis="$(corvik help "$command" | head -n 1)"
  options="$(grep -o -- '--[a-z0-9-]\+' <<<"$synopsis" | sort | tr '\n' ' ')"
  COMP_WORDS=(corvik "$command" --); COMP_CWORD=2; _corvik
  offered="$(printf '%s\n' "${COMPREPLY[@]}" | grep -v -- '^--help$' | sort | tr '\n' ' ')"
  [ "$options" = "$offered" ] || fail "$command: its usage has [$options], the completion offers [$offered]"
done
fields="$(corvik help set | sed -n 's/^  \([A-Z]\+\)  .*/\1=/p' | sort | tr '\n' ' ')"
COMP_WORDS=(corvik set Zoo ""); COMP_CWORD=3; _corvik
offered="$(printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ')"
[ -n "$fields" ] && [ "$fields" = "$offered" ] || fail "fields: the usage has [$fields], the completion offers [$offered]"

if [ "$failures" -ne 0 ]; then
  echo "FAIL: $failures" >&2
  exit 1
fi
echo "PASS: completion.sh"
