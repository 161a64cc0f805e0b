// A file replaced whole: a temporary of our own beside it, synced, renamed over it.
#include "runtime/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace rt {
namespace {

constexpr int kMostNames = 100;  // names passed over before giving up with EEXIST

// Shared by every replacement in the process and advanced atomically on each attempt, so two
// objects, even on different threads, never try the same number.
std::atomic<unsigned long> g_replacements{0};

// The target's folder as the path form opens it, and its name there.
std::string folderPart(const std::string& target) {
  const std::size_t slash = target.rfind('/');
  // The slash stays with the folder, so folder plus name gives the path again: "a/b.db" gives
  // "a/", "/b.db" gives "/", "b.db" gives "".
  return slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
}

}  // namespace

ReplaceFile::ReplaceFile(const std::string& target, Options options) : options_(options) {
  const std::string folder = folderPart(target);
  folder_ = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder_ < 0) {
    error_ = errno;
    return;
  }
  ownsFolder_ = true;
  make(target.substr(folder.size()), options.mode);
  temporary_ = folder + fresh_;
}

ReplaceFile::ReplaceFile(int folder, const std::string& name, Options options) : folder_(folder), options_(options) {
  make(name, options.mode);
  temporary_ = fresh_;
}

void ReplaceFile::make(const std::string& name, mode_t mode) {
  name_ = name;
  // The name must be a single component, or the calls relative to folder_ could reach outside it.
  // A target ending in a slash arrives here empty and fails too.
  if (name_.empty() || name_ == "." || name_ == ".." || name_.find('/') != std::string::npos) {
    error_ = EINVAL;
    return;
  }
  const bool prefixed = !options_.temporaryPrefix.empty();
  const std::string stem = (prefixed ? options_.temporaryPrefix : name_ + ".") + std::to_string(::getpid()) + "-";
  // Starts the loop; afterwards only a name already taken leads to another attempt, and any other
  // errno ends it.
  error_ = EEXIST;
  for (int attempt = 0; attempt < kMostNames && error_ == EEXIST; ++attempt) {
    fresh_ = stem + std::to_string(g_replacements.fetch_add(1)) + (prefixed ? "" : ".new");
    fd_ = ::openat(folder_, fresh_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd_ >= 0) {
      error_ = 0;
      return;
    }
    error_ = errno;
  }
  fresh_.clear();
}

ReplaceFile::~ReplaceFile() {
  abandon();
  if (ownsFolder_) ::close(folder_);
}

void ReplaceFile::abandon() {
  // After a commit, successful or not, fd_ is -1, so the destructor removes nothing then.
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
  ::unlinkat(folder_, fresh_.c_str(), 0);
}

int ReplaceFile::commit() {
  if (committed_) return 0;
  // After abandon() error_ is still 0, hence EBADF.
  if (fd_ < 0) return error_ != 0 ? error_ : EBADF;
  int failed = 0;
  if (options_.targetPermissions) {
    struct stat old {};
    if (::fstatat(folder_, name_.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode) &&
        ::fchmod(fd_, old.st_mode & 07777) != 0)
      failed = errno;
  }
  // The data must be on disk before the rename, or a crash could leave the target's name on an
  // incomplete file.
  if (failed == 0 && options_.sync && ::fsync(fd_) != 0) failed = errno;
  const int closed = ::close(fd_);
  fd_ = -1;
  if (failed == 0 && closed != 0) failed = errno;
  if (failed == 0 && ::renameat(folder_, fresh_.c_str(), folder_, name_.c_str()) != 0) failed = errno;
  if (failed != 0) {
    ::unlinkat(folder_, fresh_.c_str(), 0);
    return failed;
  }
  committed_ = true;
  // The rename cannot be taken back here, so a failure is only recorded.
  if (options_.sync) folderSyncError_ = ::fsync(folder_) == 0 ? 0 : errno;
  return 0;
}

}  // namespace rt
