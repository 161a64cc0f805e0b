// The store's folder and lock, opened and taken through descriptors.
#include "thumbs/store.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "runtime/replace_file.h"
#include "thumbs/thumbnails.h"

namespace thumbs {

namespace {

constexpr auto kLockPoll = std::chrono::milliseconds(100);

// O_NOFOLLOW guards only the last part of a path, so callers pass a single name and the descriptor
// of the folder holding it. On failure the result is -1 and errno says why, to be read before
// another call changes it.
int openFolderAt(int at, const char* name) {
  return ::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Why a name that should be a folder of ours could not be opened as one.
std::string notAFolder(int at, const char* name, const std::string& shown, int error) {
  // The name is looked up again because the errno of the failed open does not reliably tell a link
  // from a plain file. `error` was passed by value, so this call cannot overwrite it.
  struct stat st {};
  if (::fstatat(at, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(st.st_mode)) return shown + " is a link; no thumbnails made";
    if (!S_ISDIR(st.st_mode)) return shown + " is not a folder; no thumbnails made";
  }
  return "Cannot open " + shown + ": " + std::strerror(error);
}

}  // namespace

bool Store::open(const std::string& pictureFolder, bool make) {
  path_ = rt::joinPath(pictureFolder, kFolder);
  // The picture folder is the scheme's PATH, followed as the user gave it (a link to an album
  // is theirs to make); only the store inside it is Corvik's and is never followed.
  const rt::FileDescriptor pictures(
      ::open(pictureFolder.empty() ? "." : pictureFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!pictures.isOpen()) {
    failure_ = "Cannot read folder " + (pictureFolder.empty() ? std::string(".") : pictureFolder) + ": " +
               std::strerror(errno);
    return false;
  }
  const std::string name(kFolder);
  // EEXIST passes whatever holds the name; the open below turns away a link or a file. Both calls
  // start from the same descriptor, so they act in one folder even if its path is renamed between
  // them.
  if (make && ::mkdirat(pictures.get(), name.c_str(), 0777) != 0 && errno != EEXIST) {
    failure_ = "Cannot make the folder " + path_ + ": " + std::strerror(errno);
    return false;
  }
  fd_ = rt::FileDescriptor(openFolderAt(pictures.get(), name.c_str()));
  if (fd_.isOpen()) return true;
  // The one failure that leaves `failure_` empty: the planner reads that as a store not made yet,
  // and plans on.
  if (errno == ENOENT && !make) return false;
  failure_ = notAFolder(pictures.get(), name.c_str(), path_, errno);
  return false;
}

bool Store::lock(const std::function<bool()>& keepWaiting) {
  const std::string name(kLockName);
  // The lock belongs to this open file, so it lasts until `lock_` is closed or the process ends.
  // O_CLOEXEC keeps a worker from holding it on after the run.
  lock_ = rt::FileDescriptor(::openat(fd(), name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!lock_.isOpen()) {
    failure_ = "Cannot lock " + path_ + ": " + std::strerror(errno);
    return false;
  }
  for (;;) {
    // Asked without blocking, so that `keepWaiting` gets its turn; an interrupted call counts as
    // one more try.
    if (::flock(lock_.get(), LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) {
      failure_ = "Cannot lock " + path_ + ": " + std::strerror(errno);
      return false;
    }
    // Giving up sets no `failure_`, which is how callers tell it from an error.
    if (!keepWaiting()) return false;
    std::this_thread::sleep_for(kLockPoll);
  }
}

int Store::folder(const std::string& name, bool make) {
  // Only folders that opened are remembered, so a name missed with `make` false can still be made
  // by a later call.
  for (const auto& [had, fd] : folders_)
    if (had == name) return fd.get();
  if (make && ::mkdirat(fd(), name.c_str(), 0777) != 0 && errno != EEXIST) return -1;
  rt::FileDescriptor opened(openFolderAt(fd(), name.c_str()));
  if (!opened.isOpen()) return -1;
  folders_.emplace_back(name, std::move(opened));
  return folders_.back().second.get();
}

std::vector<Store::Name> Store::namesIn(int fd) {
  std::vector<Name> names;
  // closedir closes the descriptor its stream was given, so the stream gets a copy and the
  // caller's `fd` stays open.
  const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return names;
  DIR* dir = ::fdopendir(copy);
  if (dir == nullptr) {
    ::close(copy);
    return names;
  }
  ::rewinddir(dir);  // the copy shares its offset with `fd`, which an earlier read left at the end
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    Name n{std::string(name), entry->d_type == DT_REG};
    struct stat st {};
    // Some file systems leave the type unknown; only then is a stat spent on the entry, and if
    // that fails it stays not regular.
    if (entry->d_type == DT_UNKNOWN && ::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
      n.regular = S_ISREG(st.st_mode);
    names.push_back(std::move(n));
  }
  ::closedir(dir);
  return names;
}

int replaceFileAt(int folderFd, const std::string& name, std::string_view text) {
  // The prefix has to be the one removeStaleTemporaries looks for, and canHaveThumbnail refuses
  // pictures whose names begin with it.
  rt::ReplaceFile file(folderFd, name, {.temporaryPrefix = std::string(kTemporaryPrefix)});
  if (!file.made()) return file.error();
  if (const int error = rt::writeAll(file.fd(), text.data(), text.size()); error != 0) return error;
  if (const int error = file.commit(); error != 0) return error;
  return file.folderSyncError();
}

}  // namespace thumbs
