// Colours made sRGB through a picture's own ICC profile, with lcms, once the picture is small.
// The transforms of the few profiles last seen are kept: a folder's pictures mostly share their
// camera's, and making a transform costs more than the decoding it follows.
#pragma once

#include <cstddef>

namespace thumbnailer {

// Converts `rows` 8-bit pixels of `width` by `height` in place, from the colour space of the
// ICC profile at `profile` to sRGB: `bands` 1 (grey, which stays grey) or 3, with an alpha band
// after them when `alpha` (kept as it is). False, the pixels untouched, when the profile cannot
// be read or is not of the pixels' kind (a CMYK profile on RGB pixels, say): they are then taken
// as sRGB, as a browser takes them.
bool convertToSrgb(unsigned char* rows, int width, int height, int bands, bool alpha, const void* profile,
                   std::size_t size);

}  // namespace thumbnailer
