// The thumbnail worker's PNG reader over any bytes, as a file: whatever it takes for a PNG it
// decodes must give as many pixels as its size says, and nothing may read or write out of
// bounds. Every chunk's checksum is made right first, so that changed bytes reach the chunks'
// contents rather than stopping at the checksums.
#include <libdeflate.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "thumbnailer/png_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const int fd = ::memfd_create("png", 0);
  if (fd < 0) std::abort();
  std::vector<std::uint8_t> bytes(data, data + size);
  for (std::size_t at = 8; at + 12 <= bytes.size();) {
    const std::uint32_t length = std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
                                 std::uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
    if (length > bytes.size() - at - 12) break;
    const std::uint32_t crc = libdeflate_crc32(0, &bytes[at + 4], length + 4);
    for (int i = 0; i < 4; ++i) bytes[at + 8 + length + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
    at += 12 + length;
  }
  if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
    std::abort();
  thumbnailer::DecodedPng decoded;
  if (thumbnailer::readPng(fd, decoded) == thumbnailer::PngRead::Done) {
    const std::size_t pixels = static_cast<std::size_t>(decoded.width) * decoded.height * decoded.bands;
    if (decoded.width <= 0 || decoded.height <= 0 || pixels > decoded.pixels.size()) std::abort();
    unsigned sum = 0;  // every row readable
    for (std::size_t i = 0; i < pixels; i += 61) sum += decoded.pixels.data()[i];
    if (sum == 0xFFFFFFFFu) std::abort();
  }
  return 0;
}
