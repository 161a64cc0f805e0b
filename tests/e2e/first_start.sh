# A first start in an empty directory: the three record files are created, the backdrop and the
# title box show at 80 x 25, and any key goes on through the first-run screens to the main menu.
source "$(dirname "$0")/lib.sh"

e2e_start "$1"
e2e_wait "Press Any Key To Continue"
for f in CRVG.DAT CDEF.DAT CSYS.DAT; do
  [ -s "$E2E_DIR/$f" ] || e2e_fail "$f was not created"
done

screen="$(e2e_screen)"
[ "$(printf '%s\n' "$screen" | wc -l)" -eq 25 ] || e2e_fail "the screen is not 25 rows"
row() { printf '%s\n' "$screen" | sed -n "${1}p"; }
shades="$(printf '▒%.0s' {1..80})"
[ "$(row 1)" = "$shades" ] || e2e_fail "row 1 is not 80 medium shades"
[ "$(row 25)" = "$shades" ] || e2e_fail "row 25 is not 80 medium shades"
[ "$(row 2)" = "▒$(printf '▓%.0s' {1..78})▒" ] || e2e_fail "row 2 is not the dark backdrop"
[[ "$(row 6)" == "▒▓▓▓▓╔═"*"═╗▓▓▓▓▓▒" ]] || e2e_fail "no title box frame at row 6, column 6"
[[ "$(row 7)" == "▒▓▓▓▓║              Author   :   "* ]] || e2e_fail "author line misplaced"
[[ "$(row 12)" == "▒▓▓▓▓║              Email    :   "* ]] || e2e_fail "e-mail line misplaced"
[[ "$(row 13)" == "▒▓▓▓▓║              Home Page:   "* ]] || e2e_fail "home page line misplaced"
[[ "$(row 17)" == "▒▓▓▓▓║                     Press Any Key To Continue "* ]] || e2e_fail "key line misplaced"
[[ "$(row 22)" == "▒                                   Corvik10 "* ]] || e2e_fail "program name misplaced"
[[ "$(row 23)" == "▒                            Version 10.0 June 1999 "* ]] || e2e_fail "version misplaced"
[[ "$(row 24)" == "▒                You May Press The F1_Key at All Times For Help "* ]] || e2e_fail "help line misplaced"

# Any key goes on: the program finder first (left here before it searches), then the
# defaults form in add mode (left unsaved), then the main menu.
e2e_keys Space
e2e_wait_gone "Press Any Key To Continue"
e2e_wait "Find and Configure Programs"
e2e_keys Escape
e2e_wait "You Must Complete This ...Rerun"
e2e_keys Space
e2e_wait "Default Settings"
e2e_wait "Record will be Added"
e2e_keys Escape
e2e_wait "Create HTML Pages From Your Images"
e2e_keys Escape
e2e_exited 0
e2e_terminal_restored
e2e_pass
