// libjpeg with its DCT scaling, an error manager that returns instead of exiting, the EXIF
// orientation read from the APP1 segment and the ICC profile from the APP2 segments.
#include "thumbnailer/jpeg_reader.h"

#include <algorithm>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
// clang-format off: jpeglib.h needs stdio's FILE before it
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

namespace thumbnailer {

namespace {

constexpr int kExifMarker = JPEG_APP0 + 1;
constexpr int kIccMarker = JPEG_APP0 + 2;

struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
  bool cutShort;
  char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void onError(j_common_ptr info) {
  auto* errors = reinterpret_cast<ErrorManager*>(info->err);
  info->err->format_message(info, errors->message);
  std::longjmp(errors->jump, 1);
}

// Warnings go unprinted; a file that ends before its last row is damaged (libjpeg would fill
// the rest with grey), as libvips' loader takes it too.
void onMessage(j_common_ptr info, int level) {
  auto* errors = reinterpret_cast<ErrorManager*>(info->err);
  if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) errors->cutShort = true;
}

// The file read in blocks straight into libjpeg; its end, where the picture is not yet whole,
// is told as libjpeg's own file source tells it (a warning, then an end marker).
struct FileSource {
  jpeg_source_mgr base;
  int fd;
  bool started;
  JOCTET block[1 << 16];
};

void onInit(j_decompress_ptr) {}
void onTerm(j_decompress_ptr) {}

boolean onFill(j_decompress_ptr info) {
  auto* source = reinterpret_cast<FileSource*>(info->src);
  ssize_t got;
  do {
    got = ::read(source->fd, source->block, sizeof source->block);
  } while (got < 0 && errno == EINTR);
  if (got <= 0) {
    if (!source->started) ERREXIT(info, JERR_INPUT_EMPTY);
    WARNMS(info, JWRN_JPEG_EOF);
    source->block[0] = 0xFF;
    source->block[1] = JPEG_EOI;
    got = 2;
  }
  source->started = true;
  source->base.next_input_byte = source->block;
  source->base.bytes_in_buffer = static_cast<std::size_t>(got);
  return TRUE;
}

void onSkip(j_decompress_ptr info, long count) {
  jpeg_source_mgr* source = info->src;
  while (count > static_cast<long>(source->bytes_in_buffer)) {
    count -= static_cast<long>(source->bytes_in_buffer);
    onFill(info);
  }
  if (count > 0) {
    source->next_input_byte += count;
    source->bytes_in_buffer -= static_cast<std::size_t>(count);
  }
}

unsigned read16(const unsigned char* at, bool big) {
  return big ? (at[0] << 8u) | at[1] : (at[1] << 8u) | at[0];
}
unsigned read32(const unsigned char* at, bool big) {
  return big ? (static_cast<unsigned>(at[0]) << 24u) | (at[1] << 16u) | (at[2] << 8u) | at[3]
             : (static_cast<unsigned>(at[3]) << 24u) | (at[2] << 16u) | (at[1] << 8u) | at[0];
}

// The part that touches libjpeg: only plain values live here, as an error jumps back into it.
JpegRead decode(FileSource& source, Size thumbnail, Decoded& decoded, std::string& why) {
  jpeg_decompress_struct info;
  ErrorManager errors;
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = onError;
  errors.base.emit_message = onMessage;
  errors.cutShort = false;
  if (setjmp(errors.jump) != 0) {
    jpeg_destroy_decompress(&info);
    if (errors.base.msg_code == JERR_OUT_OF_MEMORY) return JpegRead::OutOfMemory;
    why = errors.message;
    return JpegRead::Damaged;
  }
  jpeg_create_decompress(&info);
  source.base.init_source = onInit;
  source.base.fill_input_buffer = onFill;
  source.base.skip_input_data = onSkip;
  source.base.resync_to_restart = jpeg_resync_to_restart;
  source.base.term_source = onTerm;
  source.base.bytes_in_buffer = 0;
  source.base.next_input_byte = nullptr;
  source.started = false;
  info.src = &source.base;
  jpeg_save_markers(&info, kExifMarker, 0xffff);
  jpeg_save_markers(&info, kIccMarker, 0xffff);
  jpeg_read_header(&info, TRUE);

  // Bounded by the header alone: nothing is allocated for the pixels of a picture too large.
  const Size stored{static_cast<int>(info.image_width), static_cast<int>(info.image_height)};
  decoded.stored = stored;
  if (tooLarge(stored)) {
    jpeg_destroy_decompress(&info);
    return JpegRead::TooLarge;
  }
  if (info.jpeg_color_space != JCS_YCbCr && info.jpeg_color_space != JCS_GRAYSCALE &&
      info.jpeg_color_space != JCS_RGB) {
    jpeg_destroy_decompress(&info);
    return JpegRead::NotForUs;
  }
  decoded.orientation = 1;
  for (jpeg_saved_marker_ptr marker = info.marker_list; marker != nullptr; marker = marker->next) {
    if (marker->marker == kExifMarker && decoded.orientation == 1)
      decoded.orientation = exifOrientation(marker->data, marker->data_length);
  }
  // The profile's pieces put together in their order; a broken set of pieces is no profile,
  // as libjpeg takes it.
  JOCTET* profile = nullptr;
  unsigned profileSize = 0;
  const bool hasProfile = jpeg_read_icc_profile(&info, &profile, &profileSize) != 0;

  const bool turned = decoded.orientation >= 5;
  decoded.upright = {turned ? stored.height : stored.width, turned ? stored.width : stored.height};
  decoded.plan = planFor(decoded.upright, thumbnail);
  info.scale_num = 1;
  info.scale_denom = static_cast<unsigned>(decodeScaleFor(coverShrink(decoded.upright, thumbnail)));
  info.out_color_space = info.jpeg_color_space == JCS_GRAYSCALE ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_calc_output_dimensions(&info);
  decoded.width = static_cast<int>(info.output_width);
  decoded.height = static_cast<int>(info.output_height);
  decoded.bands = info.output_components;
  const std::size_t stride = static_cast<std::size_t>(decoded.width) * static_cast<std::size_t>(decoded.bands);
  try {
    decoded.profile.assign(profile, profile + (hasProfile ? profileSize : 0));
    decoded.pixels.resize(stride * static_cast<std::size_t>(decoded.height));
  } catch (const std::bad_alloc&) {
    std::free(profile);
    jpeg_destroy_decompress(&info);
    return JpegRead::OutOfMemory;
  }
  std::free(profile);

  jpeg_start_decompress(&info);
  while (info.output_scanline < info.output_height) {
    JSAMPROW rows[4];
    for (int i = 0; i < 4; ++i)
      rows[i] = decoded.pixels.data() + stride * std::min<std::size_t>(info.output_scanline + i, info.output_height - 1);
    jpeg_read_scanlines(&info, rows, 4);
  }
  // The end is read as well: a file cut inside its last rows tells so only there.
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  if (errors.cutShort) {
    why = "the picture ends before its last row";
    return JpegRead::Damaged;
  }
  return JpegRead::Done;
}

}  // namespace

JpegRead readJpeg(int fd, Size thumbnail, Decoded& decoded, std::string& why) {
  static FileSource source;  // its block is reused from picture to picture
  unsigned char head[3];
  if (::pread(fd, head, sizeof head, 0) != sizeof head || head[0] != 0xFF || head[1] != 0xD8 || head[2] != 0xFF)
    return JpegRead::NotForUs;
  source.fd = fd;
  const JpegRead read = decode(source, thumbnail, decoded, why);
  if (read == JpegRead::TooLarge) why = tooLargeWhy(decoded.stored);
  return read;
}

int exifOrientation(const unsigned char* data, unsigned size) {
  if (size < 14 || std::memcmp(data, "Exif\0\0", 6) != 0) return 1;
  const unsigned char* tiff = data + 6;
  const unsigned length = size - 6;
  const bool big = tiff[0] == 'M' && tiff[1] == 'M';
  if (!big && !(tiff[0] == 'I' && tiff[1] == 'I')) return 1;
  if (read16(tiff + 2, big) != 42) return 1;
  const unsigned ifd = read32(tiff + 4, big);
  if (ifd > length - 2 || ifd < 8) return 1;
  const unsigned count = read16(tiff + ifd, big);
  for (unsigned i = 0; i < count; ++i) {
    const unsigned at = ifd + 2 + 12 * i;
    if (at + 12 > length) return 1;
    if (read16(tiff + at, big) != 0x0112) continue;
    const unsigned type = read16(tiff + at + 2, big);
    const unsigned value = type == 3 ? read16(tiff + at + 8, big) : type == 4 ? read32(tiff + at + 8, big) : 0;
    return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
  }
  return 1;
}

}  // namespace thumbnailer
