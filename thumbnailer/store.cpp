// Writing a thumbnail beside its name and renaming it into place, all relative to descriptors.
#include "thumbnailer/store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "runtime/posix_io.h"
#include "runtime/replace_file.h"
#include "thumbs/protocol.h"

namespace thumbnailer {

namespace {

// A name taken relative to an open folder stays in that folder only without a slash and when it is
// not "." or "..". A NUL is refused because c_str() would end the name there.
bool plainName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

}  // namespace

bool storeIsOpen() {
  // fstat fails on a descriptor that is not open, so a worker started without the store gets false
  // here.
  struct stat st {};
  return ::fstat(thumbs::kStoreFd, &st) == 0 && S_ISDIR(st.st_mode);
}

std::string writeIntoStore(std::string_view output, std::string_view extension, const void* data, std::size_t size) {
  const std::string shown = std::string(output) + "." + std::string(extension);
  // Takes the error by value, so errno is read before building the text can change it.
  const auto cannot = [&](int error) { return "Cannot write " + shown + ": " + std::strerror(error); };
  const std::size_t slash = output.find('/');
  // Cut at the first slash, "a/b/c" leaves "b/c", which is refused; "/b" and "a/" fail on their
  // empty half.
  if (slash == std::string_view::npos || !plainName(output.substr(0, slash)) || !plainName(output.substr(slash + 1)))
    return "Cannot write " + shown + ": not a folder of the store and a name in it";
  const std::string folderName(output.substr(0, slash));
  const std::string name = std::string(output.substr(slash + 1)) + "." + std::string(extension);

  // Declared before `file`, so it is closed after `file` is destroyed.
  const rt::FileDescriptor folder(
      ::openat(thumbs::kStoreFd, folderName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder.isOpen()) return cannot(errno);

  // Not synced one by one: the engine syncs the store once before its manifest names them.
  rt::ReplaceFile file(folder.get(), name, {.mode = 0644, .sync = false, .temporaryPrefix = ".crvtmp-"});
  if (!file.made()) return cannot(file.error());
  if (const int error = rt::writeAll(file.fd(), data, size); error != 0) return cannot(error);
  // Reached only once all the bytes are written, so a failed write never replaces an earlier
  // thumbnail.
  if (const int error = file.commit(); error != 0) return cannot(error);
  return {};
}

}  // namespace thumbnailer
