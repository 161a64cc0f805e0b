// The shrunk and cropped sizes of a thumbnail.
#include "thumbnailer/plan.h"

#include <algorithm>

namespace thumbnailer {

namespace {

// Halves round up, and a side never falls below one pixel: a picture 10000 by 10 shrunk to a width
// of 200 would have a height of 0.2, which becomes 1.
int rounded(double value) { return std::max(1, static_cast<int>(value + 0.5)); }

}  // namespace

bool tooLarge(Size picture) {
  // Multiplied in 64 bits, since 65000 by 65000 already overflows an int. A picture of exactly
  // kMostPixels passes.
  return static_cast<long long>(picture.width) * static_cast<long long>(picture.height) > kMostPixels;
}

std::string tooLargeWhy(Size picture) {
  return "too large: " + std::to_string(picture.width) + " by " + std::to_string(picture.height) + " pixels";
}

Plan planFor(Size picture, Size thumbnail) {
  Plan plan;
  if (thumbnail.width == 0 || thumbnail.height == 0) {
    const double scale = thumbnail.width == 0 ? static_cast<double>(thumbnail.height) / picture.height
                                              : static_cast<double>(thumbnail.width) / picture.width;
    plan.shrunk = scale >= 1.0 ? picture : Size{rounded(picture.width * scale), rounded(picture.height * scale)};
    plan.cropped = plan.shrunk;
    return plan;
  }
  // The larger ratio makes both sides cover the box: 4000 by 3000 for 200 by 200 gives 0.05 and
  // 0.067, so 267 by 200 before the crop to 200 by 200.
  const double scale = std::min(1.0, std::max(static_cast<double>(thumbnail.width) / picture.width,
                                              static_cast<double>(thumbnail.height) / picture.height));
  plan.shrunk = {rounded(picture.width * scale), rounded(picture.height * scale)};
  // Wider than the thumbnail's proportions: keep the full height; taller: the full width.
  const long long wide = static_cast<long long>(plan.shrunk.width) * thumbnail.height;
  // Cross products compare the proportions exactly, without a division: here 267 * 200 against 200
  // * 200, so the width is cropped.
  const long long tall = static_cast<long long>(plan.shrunk.height) * thumbnail.width;
  plan.cropped = plan.shrunk;
  if (wide > tall)
    plan.cropped.width = rounded(static_cast<double>(plan.shrunk.height) * thumbnail.width / thumbnail.height);
  else if (tall > wide)
    plan.cropped.height = rounded(static_cast<double>(plan.shrunk.width) * thumbnail.height / thumbnail.width);
  plan.cropped.width = std::min({plan.cropped.width, plan.shrunk.width, thumbnail.width});
  plan.cropped.height = std::min({plan.cropped.height, plan.shrunk.height, thumbnail.height});
  return plan;
}

// The unbounded side is tested first, as it would be a divisor of 0. Unlike planFor's sizes, the
// factor is not rounded.
double coverShrink(Size picture, Size thumbnail) {
  if (thumbnail.width == 0) return std::max(1.0, static_cast<double>(picture.height) / thumbnail.height);
  if (thumbnail.height == 0) return std::max(1.0, static_cast<double>(picture.width) / thumbnail.width);
  return std::max(1.0, std::min(static_cast<double>(picture.width) / thumbnail.width,
                                static_cast<double>(picture.height) / thumbnail.height));
}

// Each threshold is twice its denominator: a shrink of 15 decodes at 1/4 and leaves 3.75 to
// resample, where 1/8 would leave under 2.
int decodeScaleFor(double shrink) {
  if (shrink >= 16) return 8;
  if (shrink >= 8) return 4;
  if (shrink >= 4) return 2;
  return 1;
}

}  // namespace thumbnailer
