// Reading, shrinking, cropping and saving one picture.
#include "thumbnailer/make_thumbnail.h"

#include <fcntl.h>
#include <unistd.h>
#include <vips/vips.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/posix_io.h"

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

struct Size {
  int width = 0;
  int height = 0;
};

// The size the upright picture is shrunk to so that it covers the box (never enlarged), and
// the part of it kept: the largest of the box's proportions.
struct Plan {
  Size shrunk;
  Size cropped;
};

Plan planFor(Size picture, Size box) {
  const double scale = std::min(1.0, std::max(static_cast<double>(box.width) / picture.width,
                                              static_cast<double>(box.height) / picture.height));
  Plan plan;
  plan.shrunk.width = std::max(1, static_cast<int>(picture.width * scale + 0.5));
  plan.shrunk.height = std::max(1, static_cast<int>(picture.height * scale + 0.5));
  const long long wide = static_cast<long long>(plan.shrunk.width) * box.height;
  const long long tall = static_cast<long long>(plan.shrunk.height) * box.width;
  plan.cropped = plan.shrunk;
  if (wide > tall)
    plan.cropped.width = std::max(1, static_cast<int>((static_cast<double>(plan.shrunk.height) * box.width) / box.height + 0.5));
  else if (tall > wide)
    plan.cropped.height = std::max(1, static_cast<int>((static_cast<double>(plan.shrunk.width) * box.height) / box.width + 0.5));
  plan.cropped.width = std::min({plan.cropped.width, plan.shrunk.width, box.width});
  plan.cropped.height = std::min({plan.cropped.height, plan.shrunk.height, box.height});
  return plan;
}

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

// Writes `bytes` as `path` through a temporary file beside it, so that a worker killed half-way
// leaves no half thumbnail under a thumbnail's name.
thumbs::Answer writeThumbnail(const Buffer& bytes, const std::string& path) {
  static unsigned counter = 0;
  const std::string temporary = rt::joinPath(rt::folderOf(path), ".crvtmp-" + std::to_string(::getpid()) + "-" +
                                                                      std::to_string(++counter));
  rt::FileDescriptor fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (!fd.isOpen()) return failed("Cannot write " + path + ": " + std::strerror(errno));
  int error = rt::writeAll(fd.get(), bytes.data, bytes.size);
  if (error == 0) error = fd.close();
  if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.c_str());
    return failed("Cannot write " + path + ": " + std::strerror(error));
  }
  return {thumbs::AnswerKind::Made, {}};
}

}  // namespace

bool startVips(const char* program) {
  ::setenv("VIPS_CONCURRENCY", "1", 1);
  if (VIPS_INIT(program) != 0) return false;
  vips_concurrency_set(1);
  vips_cache_set_max(0);
  vips_cache_set_max_mem(0);
  return true;
}

thumbs::Answer makeThumbnail(const thumbs::Job& job) {
  std::string why;
  Size picture;
  if (!uprightSize(job.picture, picture, why)) return kept(why);
  const Plan plan = planFor(picture, {job.width, job.height});

  // Shrunk while read (a JPEG decoded at 1/2, 1/4 or 1/8), turned upright; a file cut short
  // fails here rather than giving a grey bottom.
  Image shrunk;
  if (vips_thumbnail(job.picture.c_str(), shrunk.out(), plan.shrunk.width, "height", plan.shrunk.height, "size",
                     VIPS_SIZE_DOWN, "fail_on", VIPS_FAIL_ON_TRUNCATED, nullptr) != 0)
    return kept(vipsError());
  Image whole(vips_image_copy_memory(shrunk.get()));
  if (whole.get() == nullptr) return kept(vipsError());

  Image cropped;
  VipsImage* thumbnail = whole.get();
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
  thumbs::Answer answer = writeThumbnail(bytes, job.output + "." + extension);
  if (answer.kind == thumbs::AnswerKind::Made) answer.detail = extension;
  return answer;
}

}  // namespace thumbnailer
