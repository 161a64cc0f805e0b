#!/usr/bin/env bash
# The modern gallery as a user runs it: `corvik page --html5` on an unchanged folder (every 1x
# and 2x thumbnail current) against the plain `corvik page` of the same scheme, as whole
# processes in turn: at 200 camera pictures on one page (goal: at most 1.3 times); for
# information, 2,000 pictures, and both in pages of 6 x 10. The pictures are those of bench/thumbnails.sh,
# made once under THUMB_PICTURES (default /var/tmp/corvik-bench-pictures) and linked into a
# folder of this run's own, so that its thumbnail store is no other run's. The folders are
# timed once their last change has settled, as a cron run finds them.
# Usage: bench/html5_page.sh BENCH_BUILD_DIR   (REPS: runs of each, default 10, taken 4 times)
set -euo pipefail

build="$(cd "${1:?bench build directory}" && pwd)"
reps="${REPS:-10}"
corvik="$build/corvik"
worker="$build/corvik-thumbnailer"
[ -x "$corvik" ] && [ -x "$worker" ] || { echo "missing $corvik or $worker (build the bench preset)" >&2; exit 1; }
export CORVIK_THUMBNAILER="$worker"
store="${THUMB_PICTURES:-/var/tmp/corvik-bench-pictures}"
work="$(mktemp -d "${BENCH_DISK:-/var/tmp}/corvik-html5-XXXXXX")"
trap 'rm -rf "$work"' EXIT
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=bench/camera_pictures.bash
source "$here/camera_pictures.bash"

# shellcheck source=bench/timing.bash
source "$here/timing.bash"

# site COUNT FOLDER: a working folder with the two schemes over hard links to FOLDER's pictures.
site() {
  local site="$work/site-$1"
  mkdir -p "$site/pics"
  find "$2" -maxdepth 1 -name 'IMG_*.jpg' -exec cp -l {} "$site/pics/" \;
  "$corvik" -C "$site" add "Camera Roll" FILENAME=CAMERA.HTM PATH=pics/ MASK='*.jpg' WIDTH=80 HEIGHT=60 \
    ACROSS=10 DOWN=200 LINKS=YES SWITCH=Create >/dev/null
  "$corvik" -C "$site" add "Camera Pages" FILENAME=PAGES.HTM PATH=pics/ MASK='*.jpg' WIDTH=80 HEIGHT=60 \
    ACROSS=6 DOWN=10 LINKS=YES SWITCH=Create >/dev/null
  echo "$site"
}

status=0
for count in 200 2000; do
  if [ "$count" = 200 ]; then
    camera_pictures "$store/camera" 200 >&2
    s=$(site 200 "$store/camera")
  else
    [ "$(find "$store/small" -maxdepth 1 -name 'IMG_*.jpg' 2>/dev/null | wc -l)" -ge 2000 ] ||
      { echo "no 2,000 pictures in $store/small: run bench/thumbnails.sh small once" >&2; exit 1; }
    s=$(site 2000 "$store/small")
  fi
  for scheme in "Camera Roll" "Camera Pages"; do
    "$corvik" -C "$s" page "$scheme" --html5 >/dev/null  # every thumbnail made, once
    # Read once more when the folders' last change has settled (two seconds), as a cron run
    # finds them: the runs timed then keep to the looks and the manifest.
    sleep 2.1
    "$corvik" -C "$s" page "$scheme" --html5 >/dev/null
    plain=() html5=()
    for _ in $(seq "$((reps * 4))"); do
      plain+=("$(time_ms "$corvik" -C "$s" page "$scheme")")
      html5+=("$(time_ms "$corvik" -C "$s" page "$scheme" --html5)")
    done
    p=$(median "${plain[@]}") h=$(median "${html5[@]}")
    r=$(ratio "$h" "$p")
    if [ "$scheme" = "Camera Roll" ] && [ "$count" = 200 ]; then
      echo "$count pictures, 10 x 200 a page: corvik page ${p} ms, page --html5 ${h} ms: ratio $r   (goal <= 1.3)"
      awk -v r="$r" 'BEGIN { exit !(r > 1.3) }' && { echo "RATIO ABOVE 1.3"; status=2; }
    else
      [ "$scheme" = "Camera Roll" ] && shape="10 x 200" || shape="6 x 10"
      echo "$count pictures, $shape a page: corvik page ${p} ms, page --html5 ${h} ms: ratio $r   (for information)"
    fi
    echo "  $("$corvik" -C "$s" page "$scheme" --html5 | head -n 1)"
  done
done
exit "$status"
