// The sizes a thumbnail goes through: the picture shrunk to cover the thumbnail (never
// enlarged), then the largest part of it with the thumbnail's proportions. A side of the
// thumbnail that is 0 has no bound: the other side alone decides the shrink, and nothing is cropped.
#pragma once

#include <string>

namespace thumbnailer {

struct Size {
  int width = 0;
  int height = 0;
};

struct Plan {
  Size shrunk;
  Size cropped;
};

// The most pixels a picture may have to be read at all (16383 by 16383): a larger one is kept
// as it is, from the size its header gives, before anything is decoded.
inline constexpr long long kMostPixels = 0x3FFFLL * 0x3FFFLL;
bool tooLarge(Size picture);
// "too large: 65000 by 65000 pixels"
std::string tooLargeWhy(Size picture);

// `picture` is the upright picture's size, `thumbnail` the largest thumbnail wanted (one side
// may be 0, not both).
Plan planFor(Size picture, Size thumbnail);

// How many times larger than needed to cover the thumbnail the picture is (1 when it is not
// larger): the factor it is shrunk by, partly while decoded and the rest resampled.
double coverShrink(Size picture, Size thumbnail);

// The DCT scale denominator (1, 2, 4 or 8) for a shrink: it leaves at least a factor of two to
// the resampling, as a block-averaged decode alone is too sharp (the choice libvips' thumbnail
// makes, so the thumbnails are the same).
int decodeScaleFor(double shrink);

}  // namespace thumbnailer
