// Pictures made at test time with libvips, and what a thumbnail holds when read back.
#pragma once

#include <string>

namespace thumbs_testing {

// A grey picture of `width` by `height` (3 bands), saved by the name's extension.
void savePlain(const std::string& path, int width, int height, int grey = 128);
// A JPEG whose left half is white and right half black, stored `width` by `height` with the
// EXIF orientation `orientation` (6: shown turned a quarter clockwise).
void saveTurned(const std::string& path, int width, int height, int orientation);
// A PNG whose left half is fully transparent, 16 bits a sample when `sixteen`.
void saveHalfTransparent(const std::string& path, int width, int height, bool sixteen = false);
// A JPEG of noise with only the first `kept` (0 to 1) of its bytes.
void saveCutJpeg(const std::string& path, int width, int height, double kept);

// A picture of noise over a gradient (camera-like detail), stored with `orientation`.
void saveDetailed(const std::string& path, int width, int height, int orientation);
// A PNG of noise over a gradient, `bands` 1 (grey) or 3, 8 bits a sample, saved with libvips'
// PNG options `options` ("filter=paeth", "filter=all" for libpng's choice for each row,
// "palette", "interlace").
void saveDetailedPng(const std::string& path, int width, int height, int bands, const std::string& options);
// A picture of strong colours (red across, green down, blue against red), drawn in sRGB and
// stored in the colour space of `profile` with that profile embedded ("p3", "cmyk": libvips'
// own profiles), or in sRGB without a profile when `profile` is empty; 16 bits a sample when
// `sixteen`; the profile left out when not `embedded`. `path` may carry save options.
void saveColourful(const std::string& path, int width, int height, const std::string& profile, bool sixteen,
                   bool embedded = true);
// A grey gradient, one band, 16 bits a sample when `sixteen`; with a grey profile of that
// gamma embedded when `gamma` is not 0 (1: samples in linear light).
void saveGrey(const std::string& path, int width, int height, bool sixteen, double gamma = 0);

// libvips' own thumbnail of `picture` (shrunk while read, turned, attention crop, never
// enlarged), saved as JPEG at quality 85 without metadata: what the worker is to match. With
// `toSrgb`, converted to sRGB through the picture's profile on the way (the export profile
// "srgb"), as the worker converts.
void saveReference(const std::string& picture, int width, int height, const std::string& path, bool toSrgb = false);
// The mean absolute difference of two pictures of one size; -1 when they differ in size.
double meanDifference(const std::string& a, const std::string& b);
// The largest difference of one band between the two pictures' centre pixels.
double centreDifference(const std::string& a, const std::string& b);

struct Read {
  bool ok = false;
  int width = 0, height = 0, bands = 0;
  std::string loader;   // "jpegload", "pngload", ...
  bool eightBit = false;
  bool profile = false;  // an ICC profile embedded
  double topMean = 0, bottomMean = 0, leftMean = 0, rightMean = 0;  // halves, first band
};
Read readPicture(const std::string& path);

}  // namespace thumbs_testing
