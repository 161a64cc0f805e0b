// The sizes a thumbnail goes through: the picture shrunk to cover the thumbnail (never
// enlarged), then the largest part of it with the thumbnail's proportions.
#pragma once

namespace thumbnailer {

struct Size {
  int width = 0;
  int height = 0;
};

struct Plan {
  Size shrunk;
  Size cropped;
};

// `picture` is the upright picture's size, `thumbnail` the largest thumbnail wanted.
Plan planFor(Size picture, Size thumbnail);

// How many times larger than needed to cover the thumbnail the picture is (1 when it is not
// larger): the factor it is shrunk by, partly while decoded and the rest resampled.
double coverShrink(Size picture, Size thumbnail);

// The DCT scale denominator (1, 2, 4 or 8) for a shrink: it leaves at least a factor of two to
// the resampling, as a block-averaged decode alone is too sharp (the choice libvips' thumbnail
// makes, so the thumbnails are the same).
int decodeScaleFor(double shrink);

}  // namespace thumbnailer
