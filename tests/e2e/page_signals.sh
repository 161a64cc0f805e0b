#!/usr/bin/env bash
# `corvik page --thumbnails` ended half-way: Ctrl-C, SIGTERM and SIGHUP stop its workers, remove
# their temporaries and the fresh page, leave the old page and end with 128 + the signal; after
# SIGKILL its workers die with it. Either way no worker is left 0.2 s later and nothing is
# written into the folder after that. `corvik page --html5` ended by SIGTERM does the same.
# Usage: page_signals.sh BINARY SOURCE_DIR
source "$(dirname "$0")/lib.sh"
bin="$1"
src="$2"

dir="$(mktemp -d /tmp/corvik-e2e-XXXXXX)"
E2E_DIR="$dir"  # removed with the log
"$src/scripts/seed-records" "$bin" camera "$dir" || e2e_fail "seeding the record files"
mkdir -p "$dir/pics"
vips gaussnoise "$E2E_LOG/noise.v" 3000 2250 || e2e_fail "drawing a picture"
vips colourspace "$E2E_LOG/noise.v" "$dir/pics/p000.jpg" srgb || e2e_fail "saving a picture"
for i in $(seq 1 119); do cp "$dir/pics/p000.jpg" "$dir/pics/p$(printf %03d "$i").jpg"; done

cpus=$(nproc)
# The workers of this folder's runs: thumbnailers whose working folder is $dir.
workers() {
  local p
  for p in /proc/[0-9]*; do
    [ "$(readlink "$p/cwd" 2>/dev/null)" = "$dir" ] || continue
    grep -qs '^corvik-thumbnai' "$p/comm" && echo "${p#/proc/}"
  done
  return 0
}
# Every name under the folder with its size and time, the one page file left out.
state() { (cd "$dir" && find . -path ./CAMERA.HTM -prune -o -printf '%p %s %T@\n' | sort); }

# run_and_end SIGNAL STATUS [FORM]: starts the command (page --thumbnails, or FORM), sends SIGNAL
# once thumbnails are being made.
run_and_end() {
  local signal="$1" want="$2" form="${3:---thumbnails}" status=0 i
  printf 'the old page\n' >"$dir/CAMERA.HTM"
  rm -rf "$dir/pics/CRVTHUMB"
  # A background job of a script starts with SIGINT ignored; a user's command does not. Two
  # processors, so two workers: the run lasts long enough to be ended half-way on any machine.
  (cd "$dir" && exec taskset -c "0-$((cpus > 1 ? 1 : 0))" env --default-signal=INT,TERM,HUP "$bin" page "Camera Roll" "$form" \
    </dev/null >"$E2E_LOG/out" 2>"$E2E_LOG/err") &
  local pid=$!
  for ((i = 0; i < 400; i++)); do
    compgen -G "$dir/pics/CRVTHUMB/*/p*.jpg.jpg" >/dev/null && break
    sleep 0.025
  done
  [ "$i" -lt 400 ] || e2e_fail "$signal: no thumbnail was made"
  [ -n "$(workers)" ] || e2e_fail "$signal: no worker seen running"
  kill "-$signal" "$pid"
  wait "$pid" || status=$?
  [ "$status" -eq "$want" ] || e2e_fail "$signal: status $status, not $want: $(cat "$E2E_LOG/err")"
  sleep 0.2
  [ -z "$(workers)" ] || e2e_fail "$signal: workers left 0.2 s after the command: $(workers)"
  local after
  after="$(state)"
  sleep 0.3
  [ "$(state)" = "$after" ] || e2e_fail "$signal: the folder changed after the command ended"
  [ "$(cat "$dir/CAMERA.HTM")" = "the old page" ] || e2e_fail "$signal: the old page is gone"
  [ "$signal" = KILL ] && return 0
  ! ls -A "$dir" "$dir/pics/CRVTHUMB" "$dir"/pics/CRVTHUMB/*x* | grep -qE '\.new$|^\.crvtmp-' ||
    e2e_fail "$signal: temporaries left: $(ls -A "$dir" "$dir"/pics/CRVTHUMB/*x* | grep -E '\.new$|^\.crvtmp-')"
}

run_and_end INT 130
run_and_end TERM 143
run_and_end HUP 129
run_and_end KILL 137

# The run after a killed one makes what is missing and cleans what it left.
(cd "$dir" && "$bin" page "Camera Roll" --thumbnails </dev/null >"$E2E_LOG/out" 2>"$E2E_LOG/err") ||
  e2e_fail "the run after: $(cat "$E2E_LOG/err")"
grep -qF "CAMERA.HTM: 120 pictures" "$E2E_LOG/out" || e2e_fail "the run after printed: $(cat "$E2E_LOG/out")"
! ls -A "$dir/pics/CRVTHUMB/160x120" | grep -q '^\.crvtmp-' || e2e_fail "the killed run's temporaries stay"
run_and_end TERM 143 --html5
# page --all stopped in its first scheme starts no other (whose listing of other/ would be in
# CIN.TXT): each signal's status, no page made.
every="$dir/every"
mkdir -p "$every/other"
ln -s "$dir/pics" "$every/pics"
cp "$dir/pics/p000.jpg" "$every/other/q.jpg"
for name in "A First:pics" "B Second:other"; do
  "$bin" -C "$every" add "${name%:*}" FILENAME="${name:0:1}.HTM" PATH="${name#*:}/" MASK='*.jpg' WIDTH=80 HEIGHT=60 \
    ACROSS=10 DOWN=20 LINKS=YES SWITCH=Create || e2e_fail "adding ${name%:*}"
done
for pair in TERM:143 INT:130; do
  signal=${pair%:*} want=${pair#*:} status=0
  rm -rf "$dir/pics/CRVTHUMB" "$every"/?.HTM
  (cd "$every" && exec taskset -c "0-$((cpus > 1 ? 1 : 0))" env --default-signal=INT,TERM,HUP "$bin" page --all --thumbnails \
    </dev/null >"$E2E_LOG/out" 2>"$E2E_LOG/err") &
  pid=$!
  for ((i = 0; i < 400; i++)); do
    compgen -G "$dir/pics/CRVTHUMB/160x120/p*.jpg.jpg" >/dev/null && break
    sleep 0.025
  done
  [ "$i" -lt 400 ] || e2e_fail "--all $signal: no thumbnail was made"
  kill "-$signal" "$pid"
  wait "$pid" || status=$?
  [ "$status" -eq "$want" ] || e2e_fail "--all $signal: status $status, not $want: $(cat "$E2E_LOG/err")"
  [ ! -e "$every/A.HTM" ] && [ ! -e "$every/B.HTM" ] || e2e_fail "--all $signal: a page was made: $(ls "$every")"
  [ ! -s "$E2E_LOG/out" ] || e2e_fail "--all $signal: printed $(cat "$E2E_LOG/out")"
  [ "$(head -n 1 "$every/CIN.TXT")" = $'p000.jpg\r' ] || e2e_fail "--all $signal: the second scheme was started"
done
e2e_pass
