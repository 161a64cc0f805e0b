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

// A picture of noise over a gradient (camera-like detail), stored with `orientation`.
void saveDetailed(const std::string& path, int width, int height, int orientation);
// libvips' own thumbnail of `picture` (shrunk while read, turned, attention crop, never
// enlarged), saved as JPEG at quality 85 without metadata: what the worker is to match.
void saveReference(const std::string& picture, int width, int height, const std::string& path);
// The mean absolute difference of two pictures of one size; -1 when they differ in size.
double meanDifference(const std::string& a, const std::string& b);

struct Read {
  bool ok = false;
  int width = 0, height = 0, bands = 0;
  std::string loader;   // "jpegload", "pngload", ...
  double topMean = 0, bottomMean = 0, leftMean = 0, rightMean = 0;  // halves, first band
};
Read readPicture(const std::string& path);

}  // namespace thumbs_testing
