// Test pictures drawn with libvips operations, so no picture file comes from outside.
#include "tests/thumbs/pictures.h"

#include <lcms2.h>
#include <vips/vips.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <deque>

namespace thumbs_testing {

namespace {

// The static runs VIPS_INIT once, on the first call, and remembers the outcome: after a failure
// each later call throws without another try. Every function that callers can reach begins with
// this call.
void startVips() {
  static const bool started = VIPS_INIT("test_thumbs") == 0;
  if (!started) throw std::runtime_error("libvips did not start");
}

// Images of one drawing, all given back at the end.
class Images {
 public:
  ~Images() {
    // A libvips image holds its own references to the images it is computed from, so they can be
    // given back in any order.
    for (VipsImage* image : images_) g_object_unref(image);
  }
  // Gives an operation the place to write its result. Take the input from last() in a statement of
  // its own before calling this: within one argument list the order of evaluation is open, and
  // last() could already return the new, empty slot.
  VipsImage** next() {
    images_.push_back(nullptr);
    return &images_.back();
  }
  VipsImage* last() const { return images_.back(); }
  // Turns a libvips return code into an exception with the library's own message. The Images
  // object then gives back what was made so far as the stack unwinds.
  void check(int rc) const {
    if (rc != 0) throw std::runtime_error(vips_error_buffer());
  }

 private:
  std::deque<VipsImage*> images_;  // stays in place as it grows
};

// 255 left of the middle, 0 right of it, one band.
VipsImage* leftHalf(Images& images, int width, int height) {
  // Each pixel of vips_xyz holds its own coordinates, x in band 0 and y in band 1, which makes it
  // the start of the masks and gradients here.
  images.check(vips_xyz(images.next(), width, height, nullptr));
  VipsImage* xyz = images.last();
  images.check(vips_extract_band(xyz, images.next(), 0, nullptr));
  VipsImage* x = images.last();
  // The comparison gives 255 where it holds and 0 elsewhere. Dividing by 2.0 keeps the half: at
  // width 5 the limit is 2.5, so columns 0 to 2 are white and 3 and 4 black.
  images.check(vips_less_const1(x, images.next(), width / 2.0, nullptr));
  return images.last();
}

// libvips computes pixels only when they are asked for, so most of the work of a drawing happens
// here, and errors in it can surface here too. The path's extension picks the format, and options
// in square brackets after it go to the saver.
void save(Images& images, VipsImage* image, const std::string& path) {
  images.check(vips_image_write_to_file(image, path.c_str(), nullptr));
}

// The mean of the first band over an area.
double halfMean(VipsImage* image, int left, int top, int width, int height) {
  Images images;
  double mean = -1;
  // A side of one pixel has halves of 0 pixels, for which there is no mean: the answer is then -1,
  // which no mean of 8-bit samples can be.
  if (width < 1 || height < 1) return mean;
  images.check(vips_extract_area(image, images.next(), left, top, width, height, nullptr));
  VipsImage* area = images.last();
  images.check(vips_extract_band(area, images.next(), 0, nullptr));
  images.check(vips_avg(images.last(), &mean, nullptr));
  return mean;
}

// A grey ICC profile: D50 white and one tone curve.
std::string greyProfile(double gamma) {
  cmsToneCurve* curve = cmsBuildGamma(nullptr, gamma);
  cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), curve);
  // The profile has its own copy of the curve, so the curve can go before the profile is saved.
  cmsFreeToneCurve(curve);
  cmsUInt32Number size = 0;
  std::string bytes;
  // Saving takes two calls: the first, without a buffer, only tells the size, and the second fills
  // the string made to that size.
  if (profile != nullptr && cmsSaveProfileToMem(profile, nullptr, &size)) {
    bytes.resize(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
  }
  if (profile != nullptr) cmsCloseProfile(profile);
  if (bytes.empty()) throw std::runtime_error("lcms made no grey profile");
  return bytes;
}

}  // namespace

void savePlain(const std::string& path, int width, int height, int grey) {
  startVips();
  Images images;
  images.check(vips_black(images.next(), width, height, "bands", 3, nullptr));
  VipsImage* black = images.last();
  // Computes black times 1 plus grey. Without the uchar option the result would be in floating
  // point.
  images.check(vips_linear1(black, images.next(), 1.0, grey, "uchar", TRUE, nullptr));
  save(images, images.last(), path);
}

void saveTurned(const std::string& path, int width, int height, int orientation) {
  startVips();
  Images images;
  VipsImage* half = leftHalf(images, width, height);
  // Metadata may only be set on an image nobody else uses, as libvips can share the results of
  // operations. vips_copy gives a private one; the pixels stay unturned and only the tag says how
  // to show them.
  images.check(vips_copy(half, images.next(), nullptr));
  vips_image_set_int(images.last(), VIPS_META_ORIENTATION, orientation);
  save(images, images.last(), path);
}

void saveHalfTransparent(const std::string& path, int width, int height, bool sixteen) {
  startVips();
  Images images;
  VipsImage* alpha = leftHalf(images, width, height);
  // Inverting makes 255 minus the sample, so the white left half becomes alpha 0 and the right
  // half 255.
  images.check(vips_invert(alpha, images.next(), nullptr));  // transparent on the left
  VipsImage* opaqueRight = images.last();
  images.check(vips_black(images.next(), width, height, "bands", 3, nullptr));
  VipsImage* black = images.last();
  images.check(vips_linear1(black, images.next(), 1.0, 200, "uchar", TRUE, nullptr));
  VipsImage* colour = images.last();
  images.check(vips_bandjoin2(colour, opaqueRight, images.next(), nullptr));
  VipsImage* joined = images.last();
  // The joined bands carry no colour meaning of their own. Naming them sRGB makes the fourth band
  // alpha and gives the conversion to 16 bits a space to start from.
  images.check(vips_copy(joined, images.next(), "interpretation", VIPS_INTERPRETATION_sRGB, nullptr));
  if (sixteen) {
    VipsImage* eight = images.last();
    // The conversion scales the samples to the 16-bit range. A mere cast would leave the grey at
    // 200 of 65535, almost black.
    images.check(vips_colourspace(eight, images.next(), VIPS_INTERPRETATION_RGB16, nullptr));
  }
  save(images, images.last(), path);
}

void saveCutJpeg(const std::string& path, int width, int height, double kept) {
  startVips();
  Images images;
  // Noise costs about as many bytes in every part of the picture, so a share of the file holds
  // roughly the same share of its rows.
  images.check(vips_gaussnoise(images.next(), width, height, nullptr));
  VipsImage* noise = images.last();
  images.check(vips_cast(noise, images.next(), VIPS_FORMAT_UCHAR, nullptr));
  VipsImage* picture = images.last();
  void* bytes = nullptr;
  std::size_t size = 0;
  // The whole JPEG is made in memory first, because its full size must be known before a share of
  // it can be written.
  images.check(vips_jpegsave_buffer(picture, &bytes, &size, nullptr));
  std::ofstream out(path, std::ios::binary);
  // The byte count is rounded down: 1005 bytes with 0.1 kept gives 100.
  out.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(static_cast<double>(size) * kept));
  // The buffer comes from libvips' allocator and is not held by Images, so it is freed by hand.
  g_free(bytes);
}

void saveDetailed(const std::string& path, int width, int height, int orientation) {
  startVips();
  Images images;
  // The seed follows from the arguments, so the same call draws the same noise in every run; 1600
  // by 1200 with orientation 1 uses 2801.
  images.check(vips_gaussnoise(images.next(), width, height, "sigma", 20.0, "mean", 0.0, "seed",
                                 width + height + orientation, nullptr));
  VipsImage* noise = images.last();
  images.check(vips_xyz(images.next(), width, height, nullptr));
  VipsImage* xyz = images.last();
  // Both bands become 0.2 times the coordinate plus 40. That reaches 255 at 1075, so in larger
  // pictures the far part is clipped by the cast to 8 bits below.
  images.check(vips_linear1(xyz, images.next(), 0.2, 40.0, nullptr));
  VipsImage* gradient = images.last();
  images.check(vips_add(gradient, noise, images.next(), nullptr));  // two bands: x and y
  VipsImage* sum = images.last();
  images.check(vips_extract_band(sum, images.next(), 0, nullptr));
  VipsImage* first = images.last();
  // A colour picture needs a third band, so the x band is used again: red and blue are equal and
  // green follows y.
  VipsImage* three[] = {sum, first};
  images.check(vips_bandjoin(three, images.next(), 2, nullptr));
  VipsImage* joined = images.last();
  images.check(vips_cast(joined, images.next(), VIPS_FORMAT_UCHAR, nullptr));
  VipsImage* bytes = images.last();
  images.check(vips_copy(bytes, images.next(), "interpretation", VIPS_INTERPRETATION_sRGB, nullptr));
  vips_image_set_int(images.last(), VIPS_META_ORIENTATION, orientation);
  save(images, images.last(), path + "[Q=92]");
}

void saveDetailedPng(const std::string& path, int width, int height, int bands, const std::string& options) {
  startVips();
  Images images;
  // Sizes and band counts go into the seed, so a given call repeats its noise exactly: width 640
  // with 3 bands uses 1920.
  images.check(vips_gaussnoise(images.next(), width, height, "sigma", 30.0, "mean", 0.0, "seed", width * bands, nullptr));
  VipsImage* noise = images.last();
  images.check(vips_xyz(images.next(), width, height, nullptr));
  VipsImage* xyz = images.last();
  // Scaling by the width lets the x band run from 60 to just under 160 at any width. The y band
  // uses the same factor, so at 640 by 480 it ends near 135.
  images.check(vips_linear1(xyz, images.next(), 100.0 / width, 60.0, nullptr));
  VipsImage* gradient = images.last();
  images.check(vips_add(gradient, noise, images.next(), nullptr));
  VipsImage* sum = images.last();
  VipsImage* picture = sum;
  if (bands == 1) {
    images.check(vips_extract_band(sum, images.next(), 0, nullptr));
    picture = images.last();
  } else {
    // Any band count but 1 gives three bands: x, y and y again.
    images.check(vips_extract_band(sum, images.next(), 1, nullptr));
    VipsImage* three[] = {sum, images.last()};
    images.check(vips_bandjoin(three, images.next(), 2, nullptr));
    picture = images.last();
  }
  images.check(vips_cast(picture, images.next(), VIPS_FORMAT_UCHAR, nullptr));
  VipsImage* bytes = images.last();
  images.check(vips_copy(bytes, images.next(), "interpretation",
                         bands == 1 ? VIPS_INTERPRETATION_B_W : VIPS_INTERPRETATION_sRGB, nullptr));
  // The options reach libvips' PNG saver as the bracketed end of the path.
  save(images, images.last(), path + "[" + options + "]");
}

void saveColourful(const std::string& path, int width, int height, const std::string& profile, bool sixteen,
                   bool embedded) {
  startVips();
  Images images;
  images.check(vips_xyz(images.next(), width, height, nullptr));
  VipsImage* xyz = images.last();
  images.check(vips_extract_band(xyz, images.next(), 0, nullptr));
  VipsImage* x = images.last();
  images.check(vips_extract_band(xyz, images.next(), 1, nullptr));
  VipsImage* y = images.last();
  // Red climbs from 20 to just under 255 across the picture and green from 10 to just under 245
  // down it. Blue is 255 minus red, so it falls from 235 to almost 0, and all three stay within 8
  // bits.
  images.check(vips_linear1(x, images.next(), 235.0 / width, 20.0, nullptr));
  VipsImage* red = images.last();
  images.check(vips_linear1(y, images.next(), 235.0 / height, 10.0, nullptr));
  VipsImage* green = images.last();
  images.check(vips_linear1(red, images.next(), -1.0, 255.0, nullptr));
  VipsImage* blue = images.last();
  VipsImage* bands[] = {red, green, blue};
  images.check(vips_bandjoin(bands, images.next(), 3, nullptr));
  VipsImage* joined = images.last();
  images.check(vips_cast(joined, images.next(), VIPS_FORMAT_UCHAR, nullptr));
  VipsImage* bytes = images.last();
  images.check(vips_copy(bytes, images.next(), "interpretation", VIPS_INTERPRETATION_sRGB, nullptr));
  VipsImage* srgb = images.last();
  if (!profile.empty()) {
    // The drawing has no profile embedded, so the input profile must be named. The result has its
    // samples in the target space, with the target profile attached.
    images.check(vips_icc_transform(srgb, images.next(), profile.c_str(), "input_profile", "srgb", "depth",
                                    sixteen ? 16 : 8, nullptr));
    if (!embedded) {
      VipsImage* converted = images.last();
      images.check(vips_copy(converted, images.next(), nullptr));
      // Only the label goes: the samples stay in the converted space, and a reader has to assume a
      // profile for them. It is taken off a private copy, as with other metadata.
      vips_image_remove(images.last(), VIPS_META_ICC_NAME);
    }
  } else if (sixteen) {
    // Without a profile there is no change of colour space, only a scaling of the sRGB samples to
    // 16 bits.
    images.check(vips_colourspace(srgb, images.next(), VIPS_INTERPRETATION_RGB16, nullptr));
  }
  save(images, images.last(), path);
}

void saveGrey(const std::string& path, int width, int height, bool sixteen, double gamma) {
  startVips();
  Images images;
  images.check(vips_xyz(images.next(), width, height, nullptr));
  VipsImage* xyz = images.last();
  images.check(vips_extract_band(xyz, images.next(), 0, nullptr));
  VipsImage* x = images.last();
  // The ramp runs from 30 to just under 230, clear of both ends of the 8-bit range.
  images.check(vips_linear1(x, images.next(), 200.0 / width, 30.0, nullptr));
  VipsImage* ramp = images.last();
  images.check(vips_cast(ramp, images.next(), VIPS_FORMAT_UCHAR, nullptr));
  VipsImage* bytes = images.last();
  // The grey interpretation tells vips_colourspace what it converts from when 16 bits are wanted.
  images.check(vips_copy(bytes, images.next(), "interpretation", VIPS_INTERPRETATION_B_W, nullptr));
  if (sixteen) {
    VipsImage* grey = images.last();
    images.check(vips_colourspace(grey, images.next(), VIPS_INTERPRETATION_GREY16, nullptr));
  }
  if (gamma != 0) {
    VipsImage* grey = images.last();
    images.check(vips_copy(grey, images.next(), nullptr));
    const std::string profile = greyProfile(gamma);
    // The samples are not changed to fit the profile; the profile changes what they mean. With
    // gamma 1 a sample of 128 stands for about half the light, much brighter than 128 in sRGB. The
    // bytes are copied into the image, so the local string may end with this block.
    vips_image_set_blob_copy(images.last(), VIPS_META_ICC_NAME, profile.data(), profile.size());
  }
  save(images, images.last(), path);
}

void saveReference(const std::string& picture, int width, int height, const std::string& path, bool toSrgb) {
  startVips();
  Images images;
  if (toSrgb)
    images.check(vips_thumbnail(picture.c_str(), images.next(), width, "height", height, "size", VIPS_SIZE_DOWN, "crop",
                                VIPS_INTERESTING_ATTENTION, "export_profile", "srgb", nullptr));
  else
    images.check(vips_thumbnail(picture.c_str(), images.next(), width, "height", height, "size", VIPS_SIZE_DOWN, "crop",
                                VIPS_INTERESTING_ATTENTION, nullptr));
  // Strip also drops an embedded profile, so an RGB picture saved without toSrgb has its stored
  // samples taken as plain sRGB afterwards.
  save(images, images.last(), path + "[Q=85,strip]");
}

double meanDifference(const std::string& a, const std::string& b) {
  startVips();
  Images images;
  *images.next() = vips_image_new_from_file(a.c_str(), nullptr);
  VipsImage* first = images.last();
  *images.next() = vips_image_new_from_file(b.c_str(), nullptr);
  VipsImage* second = images.last();
  if (first == nullptr || second == nullptr) throw std::runtime_error(vips_error_buffer());
  // Checked before subtracting, and answered with -1 rather than an exception. A true mean of
  // absolute values is never negative, so callers must test for this before comparing with an
  // upper limit.
  if (vips_image_get_width(first) != vips_image_get_width(second) ||
      vips_image_get_height(first) != vips_image_get_height(second))
    return -1;
  // Subtracting 8-bit images gives signed samples, so 10 minus 13 stays -3 until vips_abs makes it
  // 3. Without the absolute value, errors in opposite directions would cancel out in the mean.
  images.check(vips_subtract(first, second, images.next(), nullptr));
  VipsImage* difference = images.last();
  images.check(vips_abs(difference, images.next(), nullptr));
  double mean = 0;
  images.check(vips_avg(images.last(), &mean, nullptr));
  return mean;
}

double centreDifference(const std::string& a, const std::string& b) {
  startVips();
  Images images;
  *images.next() = vips_image_new_from_file(a.c_str(), nullptr);
  VipsImage* first = images.last();
  *images.next() = vips_image_new_from_file(b.c_str(), nullptr);
  VipsImage* second = images.last();
  if (first == nullptr || second == nullptr) throw std::runtime_error(vips_error_buffer());
  double* one = nullptr;
  double* other = nullptr;
  int count = 0, otherCount = 0;
  // The point comes from the first picture alone, (80, 60) for 160 by 120, and is used in both, so
  // the pictures should be of one size. A second one too small to contain it ends in the exception
  // below.
  const int x = vips_image_get_width(first) / 2, y = vips_image_get_height(first) / 2;
  images.check(vips_getpoint(first, &one, &count, x, y, nullptr));
  // Tested here and not through check(), because the first point's array belongs to this function
  // and must be freed before throwing.
  if (vips_getpoint(second, &other, &otherCount, x, y, nullptr) != 0) {
    g_free(one);
    throw std::runtime_error(vips_error_buffer());
  }
  double largest = 0;
  // When the band counts differ, the last band of the shorter pixel is used again: grey 100
  // against 101, 99, 104 compares 100 with each and gives 4.
  for (int i = 0; i < std::max(count, otherCount); ++i)
    largest = std::max(largest, std::abs(one[std::min(i, count - 1)] - other[std::min(i, otherCount - 1)]));
  g_free(one);
  g_free(other);
  return largest;
}

Read readPicture(const std::string& path) {
  startVips();
  Read read;
  VipsImage* image = vips_image_new_from_file(path.c_str(), nullptr);
  if (image == nullptr) {
    // A file libvips cannot open is an ordinary result here, told by ok staying false. Clearing
    // the buffer keeps its message out of the text of a later, unrelated error.
    vips_error_clear();
    return read;
  }
  read.ok = true;
  read.width = vips_image_get_width(image);
  read.height = vips_image_get_height(image);
  read.bands = vips_image_get_bands(image);
  const char* loader = nullptr;
  // The string belongs to the image, so it is copied into the result before the image is given
  // back.
  if (vips_image_get_string(image, "vips-loader", &loader) == 0) read.loader = loader;
  read.eightBit = vips_image_get_format(image) == VIPS_FORMAT_UCHAR;
  read.profile = vips_image_get_typeof(image, VIPS_META_ICC_NAME) != 0;
  read.topMean = halfMean(image, 0, 0, read.width, read.height / 2);
  // Starting from the far edge leaves the middle row of an odd height out of both halves: with 5
  // rows the top is rows 0 and 1 and the bottom rows 3 and 4. The right half does the same with
  // columns.
  read.bottomMean = halfMean(image, 0, read.height - read.height / 2, read.width, read.height / 2);
  read.leftMean = halfMean(image, 0, 0, read.width / 2, read.height);
  read.rightMean = halfMean(image, read.width - read.width / 2, 0, read.width / 2, read.height);
  g_object_unref(image);
  return read;
}

}  // namespace thumbs_testing
