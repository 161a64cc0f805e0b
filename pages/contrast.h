// Contrast between two colours as WCAG 2 measures it: the relative luminance of each (sRGB
// channels linearised), and (lighter + 0.05) / (darker + 0.05), from 1 to 21.
#pragma once

#include <string>

#include "pages/css_colour.h"

namespace pages::contrast {

// What text of normal size needs against its background (WCAG 2, success criterion 1.4.3, AA).
inline constexpr double kTextMinimum = 4.5;

double relativeLuminance(css::Rgb colour);
double ratio(css::Rgb a, css::Rgb b);

// "2.1:1": the ratio cut (never rounded up) to one decimal, so that a pair below the minimum
// never reads as reaching it.
std::string ratioText(double ratio);

}  // namespace pages::contrast
