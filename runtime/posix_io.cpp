// Whole writes, self-closing descriptors, folder syncs and joined paths.
#include "runtime/posix_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace rt {

int writeAll(int fd, const void* data, std::size_t size) noexcept {
  const char* at = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t wrote = ::write(fd, at, size);
    // EINTR from write means no byte was taken, so the same range is offered again.
    if (wrote < 0 && errno == EINTR) continue;
    // A return of 0 sets no errno, and retrying it could loop forever.
    if (wrote <= 0) return wrote < 0 ? errno : EIO;
    at += wrote;
    size -= static_cast<std::size_t>(wrote);
  }
  return 0;
}

std::string folderOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  // "data/a.dat" gives "data"; "data/" gives "data" too, since only the last '/' counts.
  return std::string(path.substr(0, slash));
}

std::string joinPath(std::string_view folder, std::string_view name) {
  std::string path;
  path.reserve(folder.size() + 1 + name.size());
  path.append(folder);
  // The empty test comes first because back() on an empty view is undefined.
  if (!folder.empty() && folder.back() != '/') path.push_back('/');
  return path.append(name);
}

int syncFolder(const std::string& folder) {
  const FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.isOpen()) return errno;
  // The result is taken before fd's destructor runs, so its close cannot change the errno
  // returned.
  return ::fsync(fd.get()) == 0 ? 0 : errno;
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  // Moving onto itself would otherwise close the descriptor and leave -1.
  if (this != &other) {
    close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

int FileDescriptor::close() noexcept {
  if (fd_ < 0) return 0;
  const int rc = ::close(fd_);
  // Cleared even on failure, so the destructor's later close() does nothing.
  fd_ = -1;
  // Linux frees the descriptor even when close reports EINTR: it is never closed twice.
  return rc == 0 ? 0 : errno;
}

}  // namespace rt
