# Sourced by the thumbnail benchmarks: camera-like 4000x3000 JPEGs, made once and kept.
#   camera_pictures FOLDER COUNT   makes IMG_0001.jpg ... up to COUNT in FOLDER, those missing only

# One picture: a gradient with grain (no two alike), at a camera's quality: 3 to 5 MB.
make_camera_picture() {
  local folder=$1 i=$2 tmp
  tmp="$(mktemp -d)"
  vips gaussnoise "$tmp/n.v" 4000 3000 --sigma $((6 + i % 3)) --mean 0 --seed "$i"
  vips xyz "$tmp/xy.v" 4000 3000
  vips extract_band "$tmp/xy.v" "$tmp/x.v" 0
  vips extract_band "$tmp/xy.v" "$tmp/y.v" 1
  vips linear "$tmp/x.v" "$tmp/r.v" 0.03 $((20 + i % 50))
  vips linear "$tmp/y.v" "$tmp/g.v" 0.05 30
  vips bandjoin "$tmp/r.v $tmp/g.v $tmp/r.v" "$tmp/c.v"
  vips add "$tmp/c.v" "$tmp/n.v" "$tmp/d.v"
  vips cast "$tmp/d.v" "$tmp/e.v" uchar
  vips jpegsave "$tmp/e.v" "$folder/.part-$i.jpg" --Q 92
  mv "$folder/.part-$i.jpg" "$folder/$(printf 'IMG_%04d.jpg' "$i")"
  rm -rf "$tmp"
}
export -f make_camera_picture

camera_pictures() {
  local folder=$1 count=$2 have
  mkdir -p "$folder"
  have=$(find "$folder" -maxdepth 1 -name 'IMG_*.jpg' | wc -l)
  [ "$have" -ge "$count" ] && return 0
  echo "making $count pictures in $folder (once)"
  seq 1 "$count" | FOLDER="$folder" xargs -P "$(nproc)" -I{} bash -c \
    'f=$(printf "$FOLDER/IMG_%04d.jpg" {}); [ -e "$f" ] || make_camera_picture "$FOLDER" {}'
}
