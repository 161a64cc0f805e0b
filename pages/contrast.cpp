/*
 * Linearises 8-bit channels, weighs them into a luminance and divides two luminances into a ratio,
 * which can be cut to text.
 */
#include "pages/contrast.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace pages::contrast {
namespace {

double linear(std::uint8_t channel) {
  const double c = channel / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

}  // namespace

double relativeLuminance(css::Rgb colour) {
  return 0.2126 * linear(colour.r) + 0.7152 * linear(colour.g) + 0.0722 * linear(colour.b);
}

double ratio(css::Rgb a, css::Rgb b) {
  const double la = relativeLuminance(a), lb = relativeLuminance(b);
  // Argument order doesn't matter; black and white give 1.05 / 0.05 = 21.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

std::string ratioText(double ratio) {
  // A small allowance so that 7.0 held as 6.9999... stays 7.0.
  const double tenths = std::floor(ratio * 10.0 + 1e-9) / 10.0;
  char text[32];
  // %.1f alone would round 4.49 up to 4.5; floored first, it prints 4.4:1.
  std::snprintf(text, sizeof text, "%.1f:1", tenths);
  return text;
}

}  // namespace pages::contrast
