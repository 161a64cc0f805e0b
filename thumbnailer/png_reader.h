// PNGs of the common photographic kind decoded whole: 8-bit grey or RGB, not interlaced, with no
// alpha, no palette, no transparency chunk, no colour profile and no EXIF. The file is
// read in one piece, its image data inflated by libdeflate in one call (several times faster than
// zlib's inflating a row at a time, which is most of a PNG's decoding) and unfiltered in place.
// Anything else, and any file that is not exactly as the format says (a checksum, a chunk cut
// short, a chunk out of its place, data of the wrong length), is left to libvips' own loader,
// which reads it or gives its words for what is wrong. The pixels are those libvips' loader
// gives: the thumbnail made from them is the same to the byte.
#pragma once

#include <cstddef>

#include "thumbnailer/plan.h"

namespace thumbnailer {

// Memory mapped for one picture's pixels and given back to the system when it goes, so that a
// worker holds nothing of a large picture between jobs. Blocks of 2 MiB and more are asked for in
// huge pages, which are faulted in a few at a time rather than 4 KiB at a time.
class PixelBlock {
 public:
  PixelBlock() = default;
  ~PixelBlock();
  PixelBlock(const PixelBlock&) = delete;
  PixelBlock& operator=(const PixelBlock&) = delete;
  PixelBlock(PixelBlock&& other) noexcept;
  PixelBlock& operator=(PixelBlock&& other) noexcept;

  // False, holding nothing, when the system refuses the memory (the address-space limit).
  bool allocate(std::size_t size);
  void release();
  unsigned char* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  unsigned char* data_ = nullptr;
  std::size_t size_ = 0;
};

struct DecodedPng {
  PixelBlock pixels;  // rows of width * bands bytes
  int width = 0, height = 0, bands = 0;
  Size stored;  // the picture's size as its header gives it
};

enum class PngRead {
  Done,
  NotForUs,     // not a PNG, one of another kind, or one not exactly as the format says
  TooLarge,     // more pixels than kMostPixels by its header, nothing decoded
  OutOfMemory,  // a memory limit was met
};

// Decodes the file open at `fd` (read from its start).
PngRead readPng(int fd, DecodedPng& decoded);

}  // namespace thumbnailer
