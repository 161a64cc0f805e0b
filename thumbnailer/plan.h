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

}  // namespace thumbnailer
