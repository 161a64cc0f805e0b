// Reading, shrinking, cropping and saving one picture.
#include "thumbnailer/make_thumbnail.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vips/vips.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/posix_io.h"
#include "thumbnailer/jpeg_reader.h"
#include "thumbnailer/plan.h"
#include "thumbnailer/store.h"

namespace thumbnailer {

namespace {

// An image reference given back when its owner goes.
class Image {
 public:
  Image() = default;
  explicit Image(VipsImage* image) : image_(image) {}
  ~Image() { reset(nullptr); }
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;
  VipsImage* get() const { return image_; }
  VipsImage** out() {
    reset(nullptr);
    return &image_;
  }
  void reset(VipsImage* image) {
    if (image_ != nullptr) g_object_unref(image_);
    image_ = image;
  }

 private:
  VipsImage* image_ = nullptr;
};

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

thumbs::Answer kept(std::string why) { return {thumbs::AnswerKind::Kept, std::move(why)}; }
thumbs::Answer failed(std::string why) { return {thumbs::AnswerKind::Failed, std::move(why)}; }

// The picture's size as it is shown: width and height swapped when its orientation turns it.
bool uprightSize(const std::string& picture, Size& size, std::string& why) {
  Image header(vips_image_new_from_file(picture.c_str(), "access", VIPS_ACCESS_SEQUENTIAL, nullptr));
  if (header.get() == nullptr) {
    why = vipsError();
    return false;
  }
  size = {vips_image_get_width(header.get()), vips_image_get_height(header.get())};
  if (vips_image_get_orientation_swap(header.get())) std::swap(size.width, size.height);
  return true;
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
bool hasRealAlpha(VipsImage* image, Image& opaque, std::string& why) {
  if (!vips_image_hasalpha(image)) return false;
  const int bands = vips_image_get_bands(image);
  Image alpha;
  double least = 0.0;
  if (vips_extract_band(image, alpha.out(), bands - 1, nullptr) != 0 || vips_min(alpha.get(), &least, nullptr) != 0) {
    why = vipsError();
    return false;
  }
  if (least < opaqueAlpha(image)) return true;
  if (vips_extract_band(image, opaque.out(), 0, "n", bands - 1, nullptr) != 0) why = vipsError();
  return false;
}

// libvips' optional loaders, loaded the first time a picture needs them.
bool loadOptionalLoaders() {
  static bool loaded = false;
  if (loaded) return false;
  loaded = true;
  GDir* dir = g_dir_open(CORVIK_VIPS_MODULES, 0, nullptr);
  if (dir == nullptr) return false;
  while (const char* name = g_dir_read_name(dir)) {
    if (!g_str_has_suffix(name, ".so")) continue;
    char* path = g_build_filename(CORVIK_VIPS_MODULES, name, nullptr);
    if (GModule* module = g_module_open(path, G_MODULE_BIND_LAZY)) g_module_make_resident(module);
    g_free(path);
  }
  g_dir_close(dir);
  return true;
}

// A JPEG is decoded here; anything else is left to libvips.
JpegRead readJpegFile(const std::string& path, Size wanted, Decoded& decoded, std::string& why) {
  const rt::FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st;
  if (!fd.isOpen() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return JpegRead::NotForUs;
  return readJpeg(fd.get(), wanted, decoded, why);
}

// The decoded JPEG resampled by the shrink left after decoding (one factor for both sides) and
// turned upright.
bool shrinkDecoded(Decoded& decoded, Size wanted, Image& shrunk, std::string& why) {
  Image raw(vips_image_new_from_memory(decoded.pixels.data(), decoded.pixels.size(), decoded.width, decoded.height,
                                       decoded.bands, VIPS_FORMAT_UCHAR));
  if (raw.get() == nullptr) return why = vipsError(), false;
  Image tagged;
  if (vips_copy(raw.get(), tagged.out(), "interpretation",
                decoded.bands == 1 ? VIPS_INTERPRETATION_B_W : VIPS_INTERPRETATION_sRGB, nullptr) != 0)
    return why = vipsError(), false;
  const bool turned = decoded.orientation >= 5;
  const Size uprightDecoded{turned ? decoded.height : decoded.width, turned ? decoded.width : decoded.height};
  const double rest = coverShrink(uprightDecoded, wanted);
  Image resized;
  VipsImage* at = tagged.get();
  if (rest > 1.0) {
    if (vips_resize(at, resized.out(), 1.0 / rest, nullptr) != 0) return why = vipsError(), false;
    at = resized.get();
  }
  Image upright;
  if (decoded.orientation != 1) {
    Image oriented;
    if (vips_copy(at, oriented.out(), nullptr) != 0) return why = vipsError(), false;
    vips_image_set_int(oriented.get(), VIPS_META_ORIENTATION, decoded.orientation);
    if (vips_autorot(oriented.get(), upright.out(), nullptr) != 0) return why = vipsError(), false;
    at = upright.get();
  }
  shrunk.reset(vips_image_copy_memory(at));
  if (shrunk.get() == nullptr) return why = vipsError(), false;
  return true;
}

// Any other picture through libvips' thumbnail operation: shrunk while read, turned upright; a
// file cut short fails here rather than giving a grey bottom.
bool shrinkWithVips(const std::string& picture, Size wanted, Image& shrunk, Plan& plan, std::string& why) {
  Size size;
  while (!uprightSize(picture, size, why)) {
    if (why.find("is not a known file format") == std::string::npos || !loadOptionalLoaders()) return false;
    why.clear();
  }
  plan = planFor(size, wanted);
  Image loaded;
  if (vips_thumbnail(picture.c_str(), loaded.out(), plan.shrunk.width, "height", plan.shrunk.height, "size",
                     VIPS_SIZE_DOWN, "fail_on", VIPS_FAIL_ON_TRUNCATED, nullptr) != 0)
    return why = vipsError(), false;
  shrunk.reset(vips_image_copy_memory(loaded.get()));
  if (shrunk.get() == nullptr) return why = vipsError(), false;
  return true;
}

// The shrunk picture cropped to the thumbnail's proportions where it does not have them yet,
// without an alpha band that is opaque everywhere, saved.
thumbs::Answer finish(VipsImage* thumbnail, const Plan& plan, const std::string& output) {
  std::string why;
  Image cropped;
  const int width = vips_image_get_width(thumbnail), height = vips_image_get_height(thumbnail);
  if (width != plan.cropped.width || height != plan.cropped.height) {
    if (vips_smartcrop(thumbnail, cropped.out(), std::min(width, plan.cropped.width),
                       std::min(height, plan.cropped.height), "interesting", VIPS_INTERESTING_ATTENTION, nullptr) != 0)
      return kept(vipsError());
    thumbnail = cropped.get();
  }

  Image opaque;
  const bool png = hasRealAlpha(thumbnail, opaque, why);
  if (!why.empty()) return kept(why);
  if (opaque.get() != nullptr) thumbnail = opaque.get();

  Buffer bytes;
  const int saved = png ? vips_pngsave_buffer(thumbnail, &bytes.data, &bytes.size, "strip", TRUE, nullptr)
                        : vips_jpegsave_buffer(thumbnail, &bytes.data, &bytes.size, "Q", 85, "strip", TRUE,
                                               "optimize_coding", FALSE, "interlace", FALSE, "trellis_quant", FALSE,
                                               nullptr);
  if (saved != 0) return kept(vipsError());
  const char* extension = png ? "png" : "jpg";
  if (std::string failure = writeIntoStore(output, extension, bytes.data, bytes.size); !failure.empty())
    return failed(failure);
  return {thumbs::AnswerKind::Made, extension, vips_image_get_width(thumbnail), vips_image_get_height(thumbnail)};
}

}  // namespace

bool startVips(const char* program) {
  ::setenv("VIPS_CONCURRENCY", "1", 1);
  // libvips' optional loaders (HEIF, JPEG XL, ImageMagick, PDF, slides) take half a worker's
  // start; they are loaded only when a picture is none of the formats built in.
  ::setenv("VIPSHOME", "/nonexistent", 1);
  if (VIPS_INIT(program) != 0) return false;
  vips_concurrency_set(1);
  vips_cache_set_max(0);
  vips_cache_set_max_mem(0);
  return true;
}

thumbs::Answer makeThumbnail(const thumbs::Job& job) {
  const Size wanted{job.width, job.height};
  Decoded decoded;
  Image shrunk;
  Plan plan;
  std::string why;
  switch (readJpegFile(job.picture, wanted, decoded, why)) {
    case JpegRead::Damaged:
      return kept(why);
    case JpegRead::Done:
      plan = decoded.plan;
      if (!shrinkDecoded(decoded, wanted, shrunk, why)) return kept(why);
      break;
    case JpegRead::NotForUs:
      if (!shrinkWithVips(job.picture, wanted, shrunk, plan, why)) return kept(why);
      break;
  }
  return finish(shrunk.get(), plan, job.output);
}

}  // namespace thumbnailer
