// Pictures made at test time with libvips, and what a thumbnail holds when read back.
#pragma once

#include <string>

namespace thumbs_testing {

// A grey picture of `width` by `height` (3 bands), saved by the name's extension.
void savePlain(const std::string& path, int width, int height, int grey = 128);
// A JPEG whose left half is white and right half black, stored `width` by `height` with the
// EXIF orientation `orientation` (6: shown turned a quarter clockwise).
void saveTurned(const std::string& path, int width, int height, int orientation);
// A PNG whose left half is fully transparent.
void saveHalfTransparent(const std::string& path, int width, int height);
// A JPEG of noise with only the first `kept` (0 to 1) of its bytes.
void saveCutJpeg(const std::string& path, int width, int height, double kept);

struct Read {
  bool ok = false;
  int width = 0, height = 0, bands = 0;
  std::string loader;   // "jpegload", "pngload", ...
  double topMean = 0, bottomMean = 0, leftMean = 0, rightMean = 0;  // halves, first band
};
Read readPicture(const std::string& path);

}  // namespace thumbs_testing
