// lcms transforms to sRGB, kept by the profile they start from.
#include "thumbnailer/colour.h"

#include <lcms2.h>

#include <array>
#include <cstring>
#include <string>
#include <string_view>

namespace thumbnailer {

namespace {

// The sRGB of the output: the standard's own parametric curve, so lcms inverts it exactly
// rather than by searching a table. Grey goes to grey with the same curve.
cmsHPROFILE srgb() {
  static const cmsHPROFILE profile = cmsCreate_sRGBProfile();
  return profile;
}
cmsHPROFILE srgbGrey() {
  static const cmsHPROFILE profile = [] {
    const cmsFloat64Number curve[] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
    cmsToneCurve* tone = cmsBuildParametricToneCurve(nullptr, 4, curve);
    cmsHPROFILE grey = cmsCreateGrayProfile(cmsD50_xyY(), tone);
    cmsFreeToneCurve(tone);
    return grey;
  }();
  return profile;
}

struct Kept {
  std::string profile;  // its bytes; empty: the slot is free
  cmsUInt32Number format = 0;
  cmsHTRANSFORM transform = nullptr;  // null: the profile is passed over
};

constexpr std::size_t kKept = 4;
std::array<Kept, kKept> kept;
std::size_t nextSlot = 0;

cmsHTRANSFORM make(std::string_view bytes, cmsUInt32Number format, bool grey) {
  cmsHPROFILE from = cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
  if (from == nullptr) return nullptr;
  cmsHTRANSFORM transform = nullptr;
  if (cmsGetColorSpace(from) == (grey ? cmsSigGrayData : cmsSigRgbData)) {
    const cmsUInt32Number flags = T_EXTRA(format) != 0 ? cmsFLAGS_COPY_ALPHA : 0;
    transform = cmsCreateTransform(from, format, grey ? srgbGrey() : srgb(), format, INTENT_RELATIVE_COLORIMETRIC,
                                   flags);
  }
  cmsCloseProfile(from);
  return transform;
}

// The transform for a profile and a pixel format, made the first time it is asked for.
cmsHTRANSFORM transformFor(std::string_view bytes, cmsUInt32Number format, bool grey) {
  for (const Kept& k : kept)
    if (k.format == format && k.profile == bytes) return k.transform;
  Kept& slot = kept[nextSlot];
  nextSlot = (nextSlot + 1) % kKept;
  if (slot.transform != nullptr) cmsDeleteTransform(slot.transform);
  slot.transform = make(bytes, format, grey);
  slot.profile.assign(bytes);
  slot.format = format;
  return slot.transform;
}

}  // namespace

bool convertToSrgb(unsigned char* rows, int width, int height, int bands, bool alpha, const void* profile,
                   std::size_t size) {
  if (bands != 1 && bands != 3) return false;
  const bool grey = bands == 1;
  const cmsUInt32Number format = grey ? (alpha ? TYPE_GRAYA_8 : TYPE_GRAY_8) : (alpha ? TYPE_RGBA_8 : TYPE_RGB_8);
  const cmsHTRANSFORM transform = transformFor({static_cast<const char*>(profile), size}, format, grey);
  if (transform == nullptr) return false;
  const auto stride = static_cast<cmsUInt32Number>(width) * static_cast<cmsUInt32Number>(bands + (alpha ? 1 : 0));
  cmsDoTransformLineStride(transform, rows, rows, static_cast<cmsUInt32Number>(width),
                           static_cast<cmsUInt32Number>(height), stride, stride, 0, 0);
  return true;
}

}  // namespace thumbnailer
