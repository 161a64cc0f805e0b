// The PNG's chunks walked and checked, its image data put together, inflated and unfiltered.
#include "thumbnailer/png_reader.h"

#include <libdeflate.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

namespace thumbnailer {

namespace {

constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::size_t kHuge = std::size_t{2} << 20;
// Larger files and pictures are left to libvips' loader, which reads them a few rows at a time.
constexpr std::size_t kMostFileBytes = std::size_t{64} << 20;
constexpr std::size_t kMostRawBytes = std::size_t{128} << 20;

// The ancillary chunks libvips' loader takes no notice of for the pixels (gamma, chromaticity,
// sRGB intent, background, significant bits) or keeps only as metadata that the thumbnail
// leaves out (resolution, text, time).
constexpr std::string_view kPassedOver[] = {"pHYs", "tEXt", "zTXt", "iTXt", "tIME",
                                            "gAMA", "cHRM", "sRGB", "bKGD", "sBIT"};

std::uint32_t be32(const unsigned char* at) {
  return (std::uint32_t{at[0]} << 24) | (std::uint32_t{at[1]} << 16) | (std::uint32_t{at[2]} << 8) | at[3];
}

bool readAll(int fd, unsigned char* into, std::size_t size, off_t from) {
  while (size > 0) {
    const ssize_t got = ::pread(fd, into, size, from);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    into += got;
    from += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

bool passedOver(std::string_view type) {
  for (const std::string_view known : kPassedOver)
    if (type == known) return true;
  return false;
}

unsigned char paeth(unsigned char a, unsigned char b, unsigned char c) {
  const int p = a + b - c;
  const int pa = p > a ? p - a : a - p, pb = p > b ? p - b : b - p, pc = p > c ? p - c : c - p;
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

// Unfilters `height` rows of `stride` bytes, each stored after its filter type byte, into rows
// without it at the start of the same memory: row y is written from left to right where nothing
// is still to be read (each byte lands before the byte it comes from). False on a filter type
// that does not exist.
bool unfilter(unsigned char* raw, std::size_t stride, std::size_t height, std::size_t bpp) {
  const unsigned char* up = nullptr;  // the row above, unfiltered; none above the first
  for (std::size_t y = 0; y < height; ++y) {
    const unsigned char* in = raw + y * (stride + 1);
    unsigned type = *in++;
    unsigned char* out = raw + y * stride;
    // Above the first row is a row of zeros: "up" adds nothing, Paeth takes the left.
    if (up == nullptr && (type == 2 || type == 4)) type = type == 2 ? 0 : 1;
    const std::size_t first = std::min(bpp, stride);
    switch (type) {
      case 0:
        std::memmove(out, in, stride);
        break;
      case 1:
        for (std::size_t i = 0; i < first; ++i) out[i] = in[i];
        for (std::size_t i = first; i < stride; ++i) out[i] = static_cast<unsigned char>(in[i] + out[i - bpp]);
        break;
      case 2:
        for (std::size_t i = 0; i < stride; ++i) out[i] = static_cast<unsigned char>(in[i] + up[i]);
        break;
      case 3:
        if (up == nullptr) {
          for (std::size_t i = 0; i < first; ++i) out[i] = in[i];
          for (std::size_t i = first; i < stride; ++i) out[i] = static_cast<unsigned char>(in[i] + (out[i - bpp] >> 1));
        } else {
          for (std::size_t i = 0; i < first; ++i) out[i] = static_cast<unsigned char>(in[i] + (up[i] >> 1));
          for (std::size_t i = first; i < stride; ++i)
            out[i] = static_cast<unsigned char>(in[i] + ((unsigned{out[i - bpp]} + up[i]) >> 1));
        }
        break;
      case 4:
        for (std::size_t i = 0; i < first; ++i) out[i] = static_cast<unsigned char>(in[i] + up[i]);
        for (std::size_t i = first; i < stride; ++i)
          out[i] = static_cast<unsigned char>(in[i] + paeth(out[i - bpp], up[i], up[i - bpp]));
        break;
      default:
        return false;
    }
    up = out;
  }
  return true;
}

struct Header {
  std::uint32_t width, height;
  int bands;
};

// The header chunk, first after the signature, of a kind decoded here. NotForUs, TooLarge or
// Done.
PngRead readHeader(const unsigned char* start, Header& header, Size& stored) {
  if (std::memcmp(start, kSignature, sizeof kSignature) != 0) return PngRead::NotForUs;
  const unsigned char* chunk = start + 8;
  if (be32(chunk) != 13 || std::memcmp(chunk + 4, "IHDR", 4) != 0 ||
      libdeflate_crc32(0, chunk + 4, 4 + 13) != be32(chunk + 8 + 13))
    return PngRead::NotForUs;
  const unsigned char* data = chunk + 8;
  header.width = be32(data);
  header.height = be32(data + 4);
  if (header.width == 0 || header.height == 0 || header.width > 0x7FFFFFFF || header.height > 0x7FFFFFFF)
    return PngRead::NotForUs;
  stored = {static_cast<int>(header.width), static_cast<int>(header.height)};
  if (tooLarge(stored)) return PngRead::TooLarge;
  const unsigned depth = data[8], colour = data[9], compression = data[10], filter = data[11], interlace = data[12];
  if (depth != 8 || compression != 0 || filter != 0 || interlace != 0) return PngRead::NotForUs;
  switch (colour) {
    case 0: header.bands = 1; break;
    case 2: header.bands = 3; break;
    // With alpha (premultiplied around the shrink) or a palette: libvips.
    default: return PngRead::NotForUs;
  }
  return PngRead::Done;
}

// The file's chunks walked from the header's end, each one's checksum checked and the image
// data moved together at the start of `file`: its length, or 0 when the file is not a whole,
// plain PNG of its kind.
std::size_t gatherImageData(unsigned char* file, std::size_t size) {
  std::size_t at = 8 + 25, gathered = 0;
  bool inData = false, dataDone = false;
  for (;;) {
    if (size - at < 12) return 0;
    const std::uint32_t length = be32(file + at);
    if (length > 0x7FFFFFFF || length > size - at - 12) return 0;
    const std::string_view type(reinterpret_cast<const char*>(file + at + 4), 4);
    const std::uint32_t crc = be32(file + at + 8 + length);
    if (libdeflate_crc32(0, file + at + 4, length + 4) != crc) return 0;
    if (type == "IDAT") {
      if (dataDone) return 0;
      inData = true;
      std::memmove(file + gathered, file + at + 8, length);
      gathered += length;
    } else {
      if (inData) dataDone = true;
      if (type == "IEND") return dataDone ? gathered : 0;
      if (!passedOver(type)) return 0;
    }
    at += 12 + length;
  }
}

libdeflate_decompressor* inflater() {
  static libdeflate_decompressor* const one = libdeflate_alloc_decompressor();
  return one;
}

}  // namespace

PixelBlock::~PixelBlock() { release(); }

PixelBlock::PixelBlock(PixelBlock&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

PixelBlock& PixelBlock::operator=(PixelBlock&& other) noexcept {
  if (this != &other) {
    release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

bool PixelBlock::allocate(std::size_t size) {
  release();
  void* mapped = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return false;
  if (size >= kHuge) ::madvise(mapped, size, MADV_HUGEPAGE);
  data_ = static_cast<unsigned char*>(mapped);
  size_ = size;
  return true;
}

void PixelBlock::release() {
  if (data_ != nullptr) ::munmap(data_, size_);
  data_ = nullptr;
  size_ = 0;
}

PngRead readPng(int fd, DecodedPng& decoded) {
  struct stat st {};
  unsigned char start[8 + 25];
  if (::fstat(fd, &st) != 0 || st.st_size < static_cast<off_t>(sizeof start + 12) ||
      !readAll(fd, start, sizeof start, 0))
    return PngRead::NotForUs;
  Header header{};
  if (const PngRead read = readHeader(start, header, decoded.stored); read != PngRead::Done) return read;
  const std::size_t fileSize = static_cast<std::size_t>(st.st_size);
  const std::size_t stride = std::size_t{header.width} * static_cast<std::size_t>(header.bands);
  const std::size_t rawSize = (stride + 1) * header.height;
  if (fileSize > kMostFileBytes || stride > kMostRawBytes || rawSize > kMostRawBytes) return PngRead::NotForUs;

  PixelBlock file;
  if (!file.allocate(fileSize)) return PngRead::OutOfMemory;
  if (!readAll(fd, file.data(), fileSize, 0)) return PngRead::NotForUs;
  const std::size_t dataSize = gatherImageData(file.data(), fileSize);
  if (dataSize == 0 || inflater() == nullptr) return PngRead::NotForUs;

  PixelBlock raw;
  if (!raw.allocate(rawSize)) return PngRead::OutOfMemory;
  std::size_t inflated = 0;
  if (libdeflate_zlib_decompress(inflater(), file.data(), dataSize, raw.data(), rawSize, &inflated) !=
          LIBDEFLATE_SUCCESS ||
      inflated != rawSize)
    return PngRead::NotForUs;
  file.release();
  if (!unfilter(raw.data(), stride, header.height, static_cast<std::size_t>(header.bands))) return PngRead::NotForUs;

  decoded.pixels = std::move(raw);
  decoded.width = static_cast<int>(header.width);
  decoded.height = static_cast<int>(header.height);
  decoded.bands = header.bands;
  return PngRead::Done;
}

}  // namespace thumbnailer
