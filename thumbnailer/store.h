// The thumbnail store as the worker sees it: the folder the engine opened for it as descriptor
// thumbs::kStoreFd. Nothing is written but through that descriptor and the one of a folder
// opened from it, never by a path that a link planted in a picture folder could redirect.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace thumbnailer {

// Whether descriptor thumbs::kStoreFd is open on a folder.
bool storeIsOpen();

// Writes `size` bytes at `data` as `output` + "." + `extension` in the store, where `output`
// is "FOLDER/NAME" (one folder of the store, which must not be a link, and a name in it): into
// a temporary file of its own (created, never opened if something is already there, link or
// not), then renamed over the name. Returns "" once the thumbnail is in place, else why not
// ("Cannot write FOLDER/NAME.jpg: ..."), with the temporary file removed. No sync: the engine
// syncs the store once before its manifest names what was made.
std::string writeIntoStore(std::string_view output, std::string_view extension, const void* data, std::size_t size);

}  // namespace thumbnailer
