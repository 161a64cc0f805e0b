# An installed tree found through a link: F1 on the main menu shows the help file from the
# tree's share/corvik/, and once that file is gone the notice names where it belongs.
source "$(dirname "$0")/lib.sh"
unset CORVIK_HELP

E2E_DIR="$(mktemp -d /tmp/corvik-e2e-XXXXXX)"
tree="$E2E_DIR/p"  # short enough for the whole path to show
mkdir -p "$tree/bin" "$tree/share/corvik" "$E2E_DIR/links" "$E2E_DIR/work"
cp "$1" "$tree/bin/corvik"
cp "$2/help/CORVIK10.AST" "$tree/share/corvik/"
ln -s "$tree/bin/corvik" "$E2E_DIR/links/corvik"
e2e_seed_records "$1" "$E2E_DIR/work"

e2e_start "$E2E_DIR/links/corvik" "$E2E_DIR/work"
e2e_wait "Press Any Key To Continue"
e2e_keys Space
e2e_wait "Create HTML Pages From Your Images"
e2e_keys F1
e2e_wait " Help: C1 "
e2e_wait "Corvik builds an HTML picture-gallery page from the image files of"
e2e_keys Escape
e2e_wait_gone " Help: C1 "

rm "$tree/share/corvik/CORVIK10.AST"
e2e_keys F1
e2e_wait "Help file not found: $tree/share/corvik/CORVIK10.AST"
e2e_keys Space
e2e_wait_gone "Help file not found"
e2e_wait "Create HTML Pages From Your Images"
e2e_keys Escape
e2e_exited 0
e2e_pass
