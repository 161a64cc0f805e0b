// JPEGs decoded straight with libjpeg at the DCT scale that the thumbnail allows (1/2, 1/4 or
// 1/8 of the picture's size decoded), reading the file once in large blocks: every sampling
// libjpeg knows, in grey, YCbCr or RGB. Their colour profile, if they carry one, comes out with
// the pixels, to be converted once the picture is small. CMYK and YCCK pictures are left to
// libvips' own loader, which converts them with their profile (or a CMYK one of its own).
#pragma once

#include <string>
#include <vector>

#include "thumbnailer/plan.h"

namespace thumbnailer {

struct Decoded {
  std::vector<unsigned char> pixels;   // rows of width * bands bytes, as stored (not yet turned)
  int width = 0, height = 0, bands = 0;
  int orientation = 1;                 // EXIF orientation, 1 to 8
  std::vector<unsigned char> profile;  // the embedded ICC profile, empty when there is none
  Size stored;                         // the whole picture's size as its header gives it
  Size upright;                        // the whole picture's size once turned
  Plan plan;                           // for the upright picture
};

enum class JpegRead {
  Done,
  NotForUs,     // not a JPEG, or one in CMYK or YCCK: left to libvips
  Damaged,      // cut short or corrupt: `why` says how
  TooLarge,     // more pixels than kMostPixels by its header, nothing decoded: `why` says its size
  OutOfMemory,  // a memory limit was met
};

// Decodes the file open at `fd` (read from its start) for a thumbnail of at most `thumbnail`.
JpegRead readJpeg(int fd, Size thumbnail, Decoded& decoded, std::string& why);

// The EXIF orientation in an APP1 segment's data ("Exif\0\0" and a TIFF structure); 1 when it
// holds none or is damaged.
int exifOrientation(const unsigned char* data, unsigned size);

}  // namespace thumbnailer
