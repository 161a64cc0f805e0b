// Reading, bounding, shrinking, converting, cropping and saving one picture.
#include "thumbnailer/make_thumbnail.h"

#include <fcntl.h>
#include <gmodule.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vips/vips.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/posix_io.h"
#include "thumbnailer/colour.h"
#include "thumbnailer/jpeg_reader.h"
#include "thumbnailer/plan.h"
#include "thumbnailer/png_reader.h"
#include "thumbnailer/store.h"

namespace thumbnailer {

namespace {

constexpr std::string_view kNotShown = "not a picture a browser shows";
constexpr std::string_view kOutOfMemory = "out of memory";

// The loaders of the formats a browser shows, by libvips' class (each with its file, buffer and
// source loaders below it) and by the nickname of the one that reads from a source. Every
// other loader is blocked, so that nothing else ever reads a picture: SVG, PDF, ImageMagick,
// matrix, CSV, raw and the rest.
struct Shown {
  const char* className;
  const char* sourceNickname;
};
constexpr Shown kShownLoaders[] = {
    {"VipsForeignLoadJpeg", "jpegload_source"}, {"VipsForeignLoadPng", "pngload_source"},
    {"VipsForeignLoadNsgif", "gifload_source"}, {"VipsForeignLoadWebp", "webpload_source"},
    {"VipsForeignLoadTiff", "tiffload_source"}, {"VipsForeignLoadHeif", "heifload_source"},
};

void blockOtherLoaders() {
  vips_operation_block_set("VipsForeignLoad", TRUE);
  for (const Shown& shown : kShownLoaders)
    if (g_type_from_name(shown.className) != 0) vips_operation_block_set(shown.className, FALSE);
}

bool shownLoader(const char* nickname) {
  return nickname != nullptr && std::any_of(std::begin(kShownLoaders), std::end(kShownLoaders), [&](const Shown& s) {
           return std::strcmp(s.sourceNickname, nickname) == 0;
         });
}

// HEIF and AVIF are read by a libvips module, loaded the first time a file looks like one (an
// ISO media file: "ftyp" at its fifth byte), so a worker starts without it.
void loadHeifFor(int fd) {
  static bool loaded = false;
  unsigned char head[8];
  if (loaded || ::pread(fd, head, sizeof head, 0) != sizeof head || std::memcmp(head + 4, "ftyp", 4) != 0) return;
  loaded = true;
  if (GModule* module = g_module_open(CORVIK_VIPS_MODULES "/vips-heif.so", G_MODULE_BIND_LAZY)) {
    g_module_make_resident(module);
    blockOtherLoaders();  // the module's loaders are new classes: none may be of another format
  }
}

// A reference to a libvips object given back when its owner goes.
template <typename T>
class Ref {
 public:
  Ref() = default;
  explicit Ref(T* object) : object_(object) {}
  ~Ref() { reset(nullptr); }
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  T* get() const { return object_; }
  T** out() {
    reset(nullptr);
    return &object_;
  }
  void reset(T* object) {
    if (object_ != nullptr) g_object_unref(object_);
    object_ = object;
  }
  T* release() { return std::exchange(object_, nullptr); }

 private:
  T* object_ = nullptr;
};
using Image = Ref<VipsImage>;

// A buffer libvips allocated, freed when its owner goes.
struct Buffer {
  void* data = nullptr;
  std::size_t size = 0;
  ~Buffer() { g_free(data); }
};

// The first line of libvips' error text, which is then cleared for the next picture.
std::string vipsError() {
  std::string text = vips_error_buffer();
  vips_error_clear();
  const std::size_t end = text.find('\n');
  if (end != std::string::npos) text.resize(end);
  return text.empty() ? "not a picture libvips can read" : text;
}

thumbs::Answer answer(thumbs::AnswerKind kind, std::string_view why) { return {kind, std::string(why)}; }

bool saysOutOfMemory(const std::string& text) {
  std::string lower = text;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower.find(kOutOfMemory) != std::string::npos || lower.find("cannot allocate memory") != std::string::npos;
}

// What libvips' failure means: a memory limit met is to be tried again, anything else is in the
// picture and lasts.
thumbs::Answer vipsFailure() {
  const std::string why = vipsError();
  return saysOutOfMemory(why) ? answer(thumbs::AnswerKind::Retry, kOutOfMemory) : answer(thumbs::AnswerKind::Kept, why);
}

using NotMade = std::optional<thumbs::Answer>;

bool isGrey(VipsImage* image) {
  const VipsInterpretation kind = vips_image_get_interpretation(image);
  return kind == VIPS_INTERPRETATION_B_W || kind == VIPS_INTERPRETATION_GREY16;
}

// The thumbnail as 8-bit sRGB, or 8-bit grey for a grey picture, alpha kept, in memory: 16-bit
// and float pictures brought to that, their colours as they are.
NotMade toEightBit(Image& image, bool grey) {
  const VipsInterpretation wanted = grey ? VIPS_INTERPRETATION_B_W : VIPS_INTERPRETATION_sRGB;
  if (vips_image_get_interpretation(image.get()) != wanted) {
    Image converted;
    if (vips_colourspace(image.get(), converted.out(), wanted, nullptr) != 0) return vipsFailure();
    image.reset(converted.release());
  }
  if (vips_image_get_format(image.get()) != VIPS_FORMAT_UCHAR) {
    Image cast;
    if (vips_cast_uchar(image.get(), cast.out(), nullptr) != 0) return vipsFailure();
    image.reset(cast.release());
  }
  if (image.get()->dtype != VIPS_IMAGE_SETBUF) {
    image.reset(vips_image_copy_memory(image.get()));
    if (image.get() == nullptr) return vipsFailure();
  }
  return std::nullopt;
}

// The thumbnail's pixels (8-bit, in memory and its own) converted in place to sRGB through the
// picture's colour profile: once small, as libvips' thumbnail converts.
void convertThrough(VipsImage* thumbnail, const void* profile, std::size_t size) {
  const bool alpha = vips_image_hasalpha(thumbnail) != 0;
  auto* pixels = static_cast<unsigned char*>(VIPS_IMAGE_ADDR(thumbnail, 0, 0));
  convertToSrgb(pixels, vips_image_get_width(thumbnail), vips_image_get_height(thumbnail),
                vips_image_get_bands(thumbnail) - (alpha ? 1 : 0), alpha, profile, size);
}

// The decoded JPEG resampled by the shrink left after decoding (one factor for both sides),
// turned upright, and converted to sRGB through its profile if it has one.
NotMade shrinkDecoded(Decoded& decoded, Size wanted, Image& shrunk) {
  Image raw(vips_image_new_from_memory(decoded.pixels.data(), decoded.pixels.size(), decoded.width, decoded.height,
                                       decoded.bands, VIPS_FORMAT_UCHAR));
  if (raw.get() == nullptr) return vipsFailure();
  Image tagged;
  if (vips_copy(raw.get(), tagged.out(), "interpretation",
                decoded.bands == 1 ? VIPS_INTERPRETATION_B_W : VIPS_INTERPRETATION_sRGB, nullptr) != 0)
    return vipsFailure();
  const bool turned = decoded.orientation >= 5;
  const Size uprightDecoded{turned ? decoded.height : decoded.width, turned ? decoded.width : decoded.height};
  const double rest = coverShrink(uprightDecoded, wanted);
  Image resized;
  VipsImage* at = tagged.get();
  if (rest > 1.0) {
    if (vips_resize(at, resized.out(), 1.0 / rest, nullptr) != 0) return vipsFailure();
    at = resized.get();
  }
  Image upright;
  if (decoded.orientation != 1) {
    Image oriented;
    if (vips_copy(at, oriented.out(), nullptr) != 0) return vipsFailure();
    vips_image_set_int(oriented.get(), VIPS_META_ORIENTATION, decoded.orientation);
    if (vips_autorot(oriented.get(), upright.out(), nullptr) != 0) return vipsFailure();
    at = upright.get();
  }
  shrunk.reset(vips_image_copy_memory(at));
  if (shrunk.get() == nullptr) return vipsFailure();
  if (!decoded.profile.empty()) convertThrough(shrunk.get(), decoded.profile.data(), decoded.profile.size());
  return std::nullopt;
}

// A PNG decoded here, shrunk as libvips' thumbnail shrinks a picture it reads whole (a PNG has
// no shrink while it is read): by the one factor that fits it into the box (never below 1, nor
// below a side of one pixel), through vips_resize. The same pixels, the same thumbnail. Its own
// call is not used: for a picture in memory it puts a cache of lines in front that costs more
// than the decoding.
NotMade shrinkPng(const DecodedPng& png, Size wanted, Image& shrunk, Plan& plan) {
  plan = planFor(png.stored, wanted);
  Image raw(vips_image_new_from_memory(png.pixels.data(), png.pixels.size(), png.width, png.height, png.bands,
                                       VIPS_FORMAT_UCHAR));
  if (raw.get() == nullptr) return vipsFailure();
  const bool grey = png.bands < 3;
  Image tagged;
  if (vips_copy(raw.get(), tagged.out(), "interpretation", grey ? VIPS_INTERPRETATION_B_W : VIPS_INTERPRETATION_sRGB,
                nullptr) != 0)
    return vipsFailure();
  vips_image_set_int(tagged.get(), VIPS_META_SEQUENTIAL, 1);
  const double shrink = std::max({1.0, static_cast<double>(png.width) / plan.shrunk.width,
                                  static_cast<double>(png.height) / plan.shrunk.height});
  const double across = std::min<double>(shrink, png.width), down = std::min<double>(shrink, png.height);
  Image resized;
  if (vips_resize(tagged.get(), resized.out(), 1.0 / across, "vscale", 1.0 / down, nullptr) != 0) return vipsFailure();
  shrunk.reset(vips_image_copy_memory(resized.get()));
  if (shrunk.get() == nullptr) return vipsFailure();
  return std::nullopt;
}

// Any other picture through libvips' thumbnail operation, from the same open file: its loader
// found and refused unless it is one of a format a browser shows, its size bounded by its
// header, then shrunk while read, turned upright and converted to sRGB through its profile
// (libvips' thumbnail converts a CMYK picture itself, through libvips' own CMYK profile when it
// has none). A file cut short or damaged is refused rather than given a black or grey part.
NotMade shrinkWithVips(int fd, Size wanted, Image& shrunk, Plan& plan) {
  loadHeifFor(fd);
  if (::lseek(fd, 0, SEEK_SET) != 0) return answer(thumbs::AnswerKind::Retry, std::strerror(errno));
  Ref<VipsSource> source(vips_source_new_from_descriptor(fd));
  if (source.get() == nullptr) return vipsFailure();
  const char* loader = vips_foreign_find_load_source(source.get());
  if (loader == nullptr || !shownLoader(vips_nickname_find(g_type_from_name(loader)))) {
    vips_error_clear();
    return answer(thumbs::AnswerKind::Kept, kNotShown);
  }
  Image header(vips_image_new_from_source(source.get(), "", "access", VIPS_ACCESS_SEQUENTIAL, nullptr));
  if (header.get() == nullptr) return vipsFailure();
  Size size{vips_image_get_width(header.get()), vips_image_get_height(header.get())};
  if (tooLarge(size)) return answer(thumbs::AnswerKind::Kept, tooLargeWhy(size));
  if (vips_image_get_orientation_swap(header.get())) std::swap(size.width, size.height);
  plan = planFor(size, wanted);
  const bool grey = isGrey(header.get());
  const bool profiled = vips_image_get_interpretation(header.get()) != VIPS_INTERPRETATION_CMYK &&
                        vips_image_get_typeof(header.get(), VIPS_META_ICC_NAME) != 0;
  header.reset(nullptr);

  Image loaded;
  if (vips_thumbnail_source(source.get(), loaded.out(), plan.shrunk.width, "height", plan.shrunk.height, "size",
                            VIPS_SIZE_DOWN, "option_string", "fail_on=truncated", nullptr) != 0)
    return vipsFailure();
  vips_error_clear();  // the HEIF loader's seeks past the end, say, which change nothing
  shrunk.reset(vips_image_copy_memory(loaded.get()));
  // A loader's failure in rows that libvips' caches had asked for ahead may reach only its error
  // text, the rows left black: the picture is as damaged.
  if (shrunk.get() == nullptr || *vips_error_buffer() != '\0') return vipsFailure();
  if (NotMade notMade = toEightBit(shrunk, grey)) return notMade;
  const void* profile = nullptr;
  std::size_t profileSize = 0;
  if (profiled && vips_image_get_blob(shrunk.get(), VIPS_META_ICC_NAME, &profile, &profileSize) == 0)
    convertThrough(shrunk.get(), profile, profileSize);
  return std::nullopt;
}

double opaqueAlpha(VipsImage* image) {
  switch (vips_image_get_format(image)) {
    case VIPS_FORMAT_USHORT:
      return 65535.0;
    case VIPS_FORMAT_FLOAT:
    case VIPS_FORMAT_DOUBLE:
      return vips_image_get_interpretation(image) == VIPS_INTERPRETATION_scRGB ? 1.0 : 255.0;
    default:
      return 255.0;
  }
}

// Whether the image has an alpha band with some pixel less than fully opaque; an opaque alpha
// band (as GIFs often carry) is dropped into `opaque`.
NotMade hasRealAlpha(VipsImage* image, Image& opaque, bool& real) {
  real = false;
  if (!vips_image_hasalpha(image)) return std::nullopt;
  const int bands = vips_image_get_bands(image);
  Image alpha;
  double least = 0.0;
  if (vips_extract_band(image, alpha.out(), bands - 1, nullptr) != 0 || vips_min(alpha.get(), &least, nullptr) != 0)
    return vipsFailure();
  real = least < opaqueAlpha(image);
  if (!real && vips_extract_band(image, opaque.out(), 0, "n", bands - 1, nullptr) != 0) return vipsFailure();
  return std::nullopt;
}

// The shrunk picture cropped to the thumbnail's proportions where it does not have them yet,
// without an alpha band that is opaque everywhere, saved without metadata and written into the
// store.
thumbs::Answer finish(VipsImage* thumbnail, const Plan& plan, const std::string& output) {
  Image cropped;
  const int width = vips_image_get_width(thumbnail), height = vips_image_get_height(thumbnail);
  if (width != plan.cropped.width || height != plan.cropped.height) {
    if (vips_smartcrop(thumbnail, cropped.out(), std::min(width, plan.cropped.width),
                       std::min(height, plan.cropped.height), "interesting", VIPS_INTERESTING_ATTENTION, nullptr) != 0)
      return vipsFailure();
    thumbnail = cropped.get();
  }

  Image opaque;
  bool png = false;
  if (NotMade notMade = hasRealAlpha(thumbnail, opaque, png)) return *notMade;
  if (opaque.get() != nullptr) thumbnail = opaque.get();

  Buffer bytes;
  const int saved = png ? vips_pngsave_buffer(thumbnail, &bytes.data, &bytes.size, "strip", TRUE, nullptr)
                        : vips_jpegsave_buffer(thumbnail, &bytes.data, &bytes.size, "Q", 85, "strip", TRUE,
                                               "optimize_coding", FALSE, "interlace", FALSE, "trellis_quant", FALSE,
                                               nullptr);
  if (saved != 0) return vipsFailure();
  const char* extension = png ? "png" : "jpg";
  if (std::string why = writeIntoStore(output, extension, bytes.data, bytes.size); !why.empty())
    return answer(thumbs::AnswerKind::Failed, why);
  return {thumbs::AnswerKind::Made, extension, vips_image_get_width(thumbnail), vips_image_get_height(thumbnail)};
}

thumbs::Answer make(const thumbs::Job& job) {
  if (job.picture.find('\0') != std::string::npos) return answer(thumbs::AnswerKind::Kept, "not a file name");
  // Not held up by a FIFO or a device, whose open could wait for ever. The picture is only read,
  // by the path the listing gave (outside the store); nothing is written through it.
  const rt::FileDescriptor fd(::open(job.picture.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd.isOpen()) return answer(thumbs::AnswerKind::Retry, std::strerror(errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return answer(thumbs::AnswerKind::Retry, std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return answer(thumbs::AnswerKind::Kept, "not a regular file");

  const Size wanted{job.width, job.height};
  Decoded decoded;
  Image shrunk;
  Plan plan;
  std::string why;
  switch (readJpeg(fd.get(), wanted, decoded, why)) {
    case JpegRead::Damaged:
    case JpegRead::TooLarge:
      return answer(thumbs::AnswerKind::Kept, why);
    case JpegRead::OutOfMemory:
      return answer(thumbs::AnswerKind::Retry, kOutOfMemory);
    case JpegRead::Done:
      plan = decoded.plan;
      if (NotMade notMade = shrinkDecoded(decoded, wanted, shrunk)) return *notMade;
      break;
    case JpegRead::NotForUs: {
      DecodedPng png;
      switch (readPng(fd.get(), png)) {
        case PngRead::TooLarge:
          return answer(thumbs::AnswerKind::Kept, tooLargeWhy(png.stored));
        case PngRead::Done:
          if (NotMade notMade = shrinkPng(png, wanted, shrunk, plan)) return *notMade;
          break;
        case PngRead::OutOfMemory:  // libvips reads it a few rows at a time, in less
        case PngRead::NotForUs:
          if (NotMade notMade = shrinkWithVips(fd.get(), wanted, shrunk, plan)) return *notMade;
          break;
      }
      break;
    }
  }
  return finish(shrunk.get(), plan, job.output);
}

}  // namespace

bool startVips(const char* program) {
  ::setenv("VIPS_CONCURRENCY", "1", 1);
  // libvips' optional loaders (HEIF, JPEG XL, ImageMagick, PDF, slides) take half a worker's
  // start, and all but HEIF read formats no browser shows: none is loaded at start.
  ::setenv("VIPSHOME", "/nonexistent", 1);
  if (VIPS_INIT(program) != 0) return false;
  vips_concurrency_set(1);
  vips_cache_set_max(0);
  vips_cache_set_max_mem(0);
  vips_block_untrusted_set(TRUE);
  blockOtherLoaders();
  return true;
}

thumbs::Answer makeThumbnail(const thumbs::Job& job) {
  try {
    return make(job);
  } catch (const std::bad_alloc&) {
    vips_error_clear();
    return answer(thumbs::AnswerKind::Retry, kOutOfMemory);
  }
}

}  // namespace thumbnailer
