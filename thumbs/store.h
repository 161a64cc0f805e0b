// The thumbnail store's folder, held open: every file operation in it goes through its
// descriptor, never a path that a planted link could redirect.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/posix_io.h"

namespace thumbs {

class Store {
 public:
  // Opens `pictureFolder`/CRVTHUMB with O_DIRECTORY | O_NOFOLLOW, made first when missing.
  // False, with `failure()` naming it ("pics/CRVTHUMB is a link; no thumbnails made"), when
  // it is a link, not a folder, or cannot be made or opened; nothing is then touched.
  // `make` false opens only a store that is there (false, with no failure, when there is none).
  bool open(const std::string& pictureFolder, bool make = true);
  const std::string& failure() const { return failure_; }
  // The store as a path, for messages: "pics/CRVTHUMB".
  const std::string& path() const { return path_; }
  int fd() const { return fd_.get(); }

  // Takes the lock of the store (flock on its lock file, opened without following a link) for
  // as long as the store is open. While another run holds it, `keepWaiting` is called about
  // ten times a second; false gives up. True once held.
  bool lock(const std::function<bool()>& keepWaiting);

  // The folder `name` of the store, made when missing and `make`; -1, with errno, when it
  // cannot be made or opened or is a link. Owned by the store.
  int folder(const std::string& name, bool make);

  // The names in the folder open at `fd` (the store itself or one of its folders), with
  // whether each is a regular file (a link is not one: it is never followed).
  struct Name {
    std::string name;
    bool regular = false;
  };
  static std::vector<Name> namesIn(int fd);

 private:
  std::string path_;
  std::string failure_;
  rt::FileDescriptor fd_;
  rt::FileDescriptor lock_;
  std::vector<std::pair<std::string, rt::FileDescriptor>> folders_;
};

// The temporaries of the store's files begin so (rt::ReplaceFile's ".crvtmp-PID-N"): a run
// holding the lock removes those left by a run that was killed.
inline constexpr std::string_view kTemporaryPrefix = ".crvtmp-";
inline constexpr std::string_view kLockName = "LOCK";

// Writes `text` as `name` in the folder open at `folderFd` through rt::ReplaceFile: a temporary
// made with O_CREAT | O_EXCL | O_NOFOLLOW beside it, synced, renamed over it, the folder synced.
// Returns 0 or the errno of the step that failed; the temporary is then removed and the old
// file stays.
int replaceFileAt(int folderFd, const std::string& name, std::string_view text);

}  // namespace thumbs
