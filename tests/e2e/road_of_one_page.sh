#!/usr/bin/env bash
# The road of one page in a real terminal, from a first start in an empty directory: the program
# finder left with Esc, the defaults entered, a scheme added with the defaults on the demo
# pictures, picked under "2...Create and View_HTML Page", Alt-C, and the page compared with the
# one the flow test (tests/schemes/road_of_one_page_test.cpp) expects.
# Usage: road_of_one_page.sh BINARY SOURCE_DIR
source "$(dirname "$0")/lib.sh"
bin="$1"
src="$2"

if ! compgen -G "$src/demo/*" > /dev/null; then
  echo "SKIP: demo/ holds no pictures yet"
  exit 0
fi
dir="$(mktemp -d /tmp/corvik-road-XXXXXX)"
mkdir "$dir/demo"
cp "$src"/demo/* "$dir/demo/"
e2e_start "$bin" "$dir"

# A field of a form: its text, then Enter. A number field is cleared of its 0 first.
field() { [ -n "$1" ] && e2e_text "$1"; e2e_keys Enter; }
number() { e2e_keys C-Home; e2e_text "$1"; e2e_keys Enter; }

e2e_wait "Press Any Key To Continue"
e2e_keys Enter
e2e_wait "Find and Configure Programs"
e2e_keys Escape
e2e_wait "You Must Complete This ...Rerun"
e2e_keys Enter

e2e_wait "Default Settings"
e2e_wait "Record will be Added"
field "GALLERY.HTM"
field "Demo Pictures"
field "#FFFFFF"
field "#000000"
field "#0000FF"
field "#FF0000"
field "#800080"
field "BACK.GIF"
number 1
number 4
number 2
field ""
field ""
number 100
number 75
number 3
number 2
e2e_keys Enter          # Title Links: YES
field ""
field "demo/"
field "*.PNG"           # the last field stores the defaults

e2e_wait "Create HTML Pages From Your Images"
e2e_keys Enter          # 1...Define HTML Schemes: the empty list opens the add form
e2e_wait "Do You wish To Set Default Values"
e2e_text "y"
e2e_keys Enter
e2e_wait "New Scheme - The Corvik Project"
e2e_keys M-Enter        # Alt-Enter stands in for Ctrl-Enter: the whole form is accepted
e2e_wait "Maintain Schemes"
e2e_wait "New Scheme - The Corvik Project"
e2e_keys Escape

e2e_wait "Create HTML Pages From Your Images"
e2e_keys Down Enter     # 2...Create and View_HTML Page
e2e_wait "Select a Scheme"
e2e_keys Enter
e2e_wait "Description of Scheme"
e2e_create_page "$dir/GALLERY.HTM"
e2e_leave_form
e2e_wait "CORVIK-EXITED 0"

cmp "$dir/GALLERY.HTM" "$src/tests/fixtures/schemes/road_page.htm" || e2e_fail "the page differs from the flow test's"
e2e_pass
