// One thumbnail made with libvips: shrunk while it is read, turned upright, cropped to the
// box's proportions where it does not have them already, stripped of its metadata and saved
// as JPEG, or as PNG when some pixel is not fully opaque.
#pragma once

#include "thumbs/protocol.h"

namespace thumbnailer {

// libvips set up for a worker process: one thread (the processes are the parallelism) and no
// operation cache (memory stays bounded over thousands of pictures). False when it cannot start.
bool startVips(const char* program);

thumbs::Answer makeThumbnail(const thumbs::Job& job);

}  // namespace thumbnailer
