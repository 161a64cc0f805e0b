// One thumbnail made from one picture: bounded by its header's size before anything is decoded,
// read only by the loader of a format a browser shows, shrunk while it is read, turned upright,
// converted to sRGB through its colour profile, cropped to the box's proportions where it does
// not have them already, stripped of its metadata and saved as 8-bit JPEG, or as PNG when some
// pixel is not fully opaque, into the store.
//
// The answers: Made with the extension and the thumbnail's size. Kept (lasting until the
// picture changes) with "not a picture a browser shows", "not a regular file", "too large: W by
// H pixels", or the decoder's words for a damaged picture. Retry with the open's error text
// ("No such file or directory", "Permission denied", ...) or "out of memory" when the address-
// space limit was met. Failed with "Cannot write FOLDER/NAME.jpg: ..." when the store refused it.
#pragma once

#include "thumbs/protocol.h"

namespace thumbnailer {

// libvips set up for a worker process: one thread (the processes are the parallelism), no
// operation cache (memory stays bounded over thousands of pictures), and every loader blocked
// but those of JPEG, PNG, GIF, WebP, TIFF and HEIF/AVIF. False when it cannot start.
bool startVips(const char* program);

thumbs::Answer makeThumbnail(const thumbs::Job& job);

}  // namespace thumbnailer
