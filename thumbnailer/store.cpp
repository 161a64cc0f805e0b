// Writing a thumbnail beside its name and renaming it into place, all relative to descriptors.
#include "thumbnailer/store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "runtime/posix_io.h"
#include "thumbs/protocol.h"

namespace thumbnailer {

namespace {

// Temporary names taken by this process, counted; one whose name is taken (left by a worker of
// the same number that was killed, or planted) is passed over for the next.
constexpr int kTemporaryTries = 100;

bool plainName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

}  // namespace

bool storeIsOpen() {
  struct stat st {};
  return ::fstat(thumbs::kStoreFd, &st) == 0 && S_ISDIR(st.st_mode);
}

std::string writeIntoStore(std::string_view output, std::string_view extension, const void* data, std::size_t size) {
  const std::string shown = std::string(output) + "." + std::string(extension);
  const auto cannot = [&](int error) { return "Cannot write " + shown + ": " + std::strerror(error); };
  const std::size_t slash = output.find('/');
  if (slash == std::string_view::npos || !plainName(output.substr(0, slash)) || !plainName(output.substr(slash + 1)))
    return "Cannot write " + shown + ": not a folder of the store and a name in it";
  const std::string folderName(output.substr(0, slash));
  const std::string name = std::string(output.substr(slash + 1)) + "." + std::string(extension);

  const rt::FileDescriptor folder(
      ::openat(thumbs::kStoreFd, folderName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder.isOpen()) return cannot(errno);

  static unsigned counter = 0;
  std::string temporary;
  rt::FileDescriptor file;
  for (int tries = 1;; ++tries) {
    temporary = ".crvtmp-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
    const int fd =
        ::openat(folder.get(), temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0) {
      file = rt::FileDescriptor(fd);
      break;
    }
    if (errno != EEXIST || tries == kTemporaryTries) return cannot(errno);
  }
  int error = rt::writeAll(file.get(), data, size);
  if (const int closed = file.close(); error == 0) error = closed;
  if (error == 0 && ::renameat(folder.get(), temporary.c_str(), folder.get(), name.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlinkat(folder.get(), temporary.c_str(), 0);
    return cannot(error);
  }
  return {};
}

}  // namespace thumbnailer
