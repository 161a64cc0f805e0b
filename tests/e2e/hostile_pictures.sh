#!/usr/bin/env bash
# Pictures made to take a worker down: an SVG named .jpg whose header says 1,000,000 by
# 1,000,000 and a progressive JPEG whose header says 65000 by 65000. `corvik page --thumbnails`
# makes the page, keeps both as they are beside a sound picture's thumbnail, and no process of
# the run (the command or any worker) goes past 1 GB.
# Usage: hostile_pictures.sh BINARY SOURCE_DIR
source "$(dirname "$0")/lib.sh"
bin="$1"
src="$2"

dir="$(mktemp -d /tmp/corvik-e2e-XXXXXX)"
E2E_DIR="$dir"
"$src/scripts/seed-records" "$bin" camera "$dir" || e2e_fail "seeding the record files"
mkdir -p "$dir/pics"
vips gaussnoise "$E2E_LOG/noise.v" 640 480 || e2e_fail "drawing a picture"
vips colourspace "$E2E_LOG/noise.v" "$dir/pics/a-sound.jpg" srgb
printf '<svg xmlns="http://www.w3.org/2000/svg" width="1000000" height="1000000"><rect width="100%%" height="100%%"/></svg>' \
  >"$dir/pics/b-drawing.jpg"
vips jpegsave "$E2E_LOG/noise.v" "$E2E_LOG/progressive.jpg" --interlace
# The frame header (SOF2) says 65000 by 65000; the scans stay those of 640 by 480.
python3 - "$E2E_LOG/progressive.jpg" "$dir/pics/c-huge.jpg" <<'PY'
import struct, sys
data = bytearray(open(sys.argv[1], "rb").read())
at = data.find(b"\xff\xc2")
assert at > 0, "no progressive frame header"
struct.pack_into(">HH", data, at + 5, 65000, 65000)
open(sys.argv[2], "wb").write(bytes(data))
PY

# The largest resident size of the command and of every process it waited for.
peak_kib="$(cd "$dir" && python3 - "$bin" <<'PY'
import resource, subprocess, sys
done = subprocess.run([sys.argv[1], "page", "Camera Roll", "--thumbnails"], stdin=subprocess.DEVNULL,
                      stdout=open("out", "w"), stderr=open("err", "w"))
print(done.returncode, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)
PY
)" || e2e_fail "measuring the run"
read -r status kib <<<"$peak_kib"
[ "$status" -eq 0 ] || e2e_fail "page --thumbnails: status $status: $(cat "$dir/err")"
[ "$(cat "$dir/out")" = $'CAMERA.HTM: 3 pictures\n3 thumbnails: 1 made, 0 current, 1 kept as they are, 1 too large to read' ] ||
  e2e_fail "page --thumbnails printed: $(cat "$dir/out")"
[ "$kib" -lt 1048576 ] || e2e_fail "a process of the run reached $((kib / 1024)) MB"
grep -qF 'IMG SRC="pics/CRVTHUMB/160x120/a-sound.jpg.jpg"' "$dir/CAMERA.HTM" || e2e_fail "no thumbnail of the sound picture"
grep -qF 'IMG SRC="pics/b-drawing.jpg"' "$dir/CAMERA.HTM" || e2e_fail "the drawing does not keep its original"
grep -qF 'IMG SRC="pics/c-huge.jpg"' "$dir/CAMERA.HTM" || e2e_fail "the huge JPEG does not keep its original"
e2e_pass
