// A file replaced whole: written beside its target under a name of its own, then renamed over
// the target. Every file Corvik replaces goes through here, so that each is always either what
// it was or what its writer finished, and nothing but the writer's own temporary is ever made
// or removed beside it.
#pragma once

#include <sys/types.h>

#include <string>

namespace rt {

// One replacement of one target. The contract, step by step:
//
// Construction makes the temporary in the target's folder, named
// "<target name>.<pid>-<n>.new", or "<prefix><pid>-<n>" (Options::temporaryPrefix) (n counts the replacements of this process; a name already
// there is passed over for the next n). It is opened with O_CREAT | O_EXCL | O_NOFOLLOW, so
// nothing that was there is opened, followed, truncated or removed; its mode is
// Options::mode less the umask, as a plain create gives. When it cannot be made, made() is
// false and error() holds the errno (the folder is missing, not a folder, not writable, ...);
// nothing has been changed then, and commit() fails with the same errno.
//
// Between construction and commit() the writer fills the temporary: through fd(), or by
// opening temporary() by name itself (SQLite does). The target is not touched meanwhile, and
// nobody else takes that name.
//
// commit() makes the temporary the target: the target's permission bits are taken over when
// Options::targetPermissions asks for it and the target is a regular file; the temporary is
// fsynced and closed, renamed over the target in one step (a reader sees the old file or the
// new one, whole, never a part), and the folder is fsynced so that the rename survives a
// crash. It returns 0 once the rename is done, even when the folder's sync then failed
// (folderSyncError() says so; the target is replaced either way). It returns the errno of the
// step that failed before the rename; the temporary is then removed and the target is as it
// was. A target that is a folder fails the rename (EISDIR); a symbolic link in the target's
// place is replaced itself, its own target is never written.
//
// Destruction without a successful commit() (or abandon()) removes the temporary: a
// replacement given up leaves the target as it was and nothing of its own. A process killed at
// any moment leaves the target whole, old or new, and at most this temporary beside it.
//
// The folder-descriptor form does every step relative to `folder` (openat, fstatat, fchmod,
// renameat, unlinkat, fsync of `folder` itself), so a folder renamed or replaced by a link
// meanwhile cannot redirect any of it: the thumbnail store's way, inside a picture folder
// others can reach. `folder` must be opened for reading (O_RDONLY | O_DIRECTORY, not O_PATH,
// which cannot be synced) and stay open as long as the object lives; temporary() is then the
// name in that folder. The path form opens the target's folder (following the links in the
// path, as the caller gave it) and works the same way through it.
//
// Not thread-safe: one object is used by one thread; separate objects may be used by any.
class ReplaceFile {
 public:
  struct Options {
    mode_t mode = 0666;              // the temporary's mode when made, less the umask
    bool targetPermissions = false;  // commit() gives it the target's permission bits
    // false: commit() renames without syncing the file or the folder, for a writer of many
    // files whose caller makes them durable at once (one syncfs of the thumbnail store
    // before its manifest names them).
    bool sync = true;
    // The temporary's name is this, the pid and n ("<prefix><pid>-<n>") instead of
    // "<target name>.<pid>-<n>.new": for a folder of Corvik's own whose stale temporaries
    // are told apart by their prefix.
    std::string temporaryPrefix{};
  };

  explicit ReplaceFile(const std::string& target) : ReplaceFile(target, Options{}) {}
  ReplaceFile(const std::string& target, Options options);
  ReplaceFile(int folder, const std::string& name) : ReplaceFile(folder, name, Options{}) {}
  ReplaceFile(int folder, const std::string& name, Options options);
  ~ReplaceFile();
  ReplaceFile(const ReplaceFile&) = delete;
  ReplaceFile& operator=(const ReplaceFile&) = delete;

  bool made() const { return fd_ >= 0 || committed_; }
  int error() const { return error_; }  // why the temporary could not be made; 0 when it was
  int fd() const { return fd_; }        // open for writing until commit(); -1 when not made
  // The temporary: its path (path form) or its name in the folder (descriptor form).
  const std::string& temporary() const { return temporary_; }

  // Replaces the target with the temporary. 0, or the errno of the step that failed (see above).
  int commit();
  // Gives the replacement up now: the temporary goes, the target stays. Safe to call twice.
  void abandon();
  // 0, or the errno of the folder's fsync after a commit that renamed.
  int folderSyncError() const { return folderSyncError_; }

 private:
  void make(const std::string& name, mode_t mode);

  int folder_ = -1;
  bool ownsFolder_ = false;
  std::string name_;       // the target, in the folder
  std::string fresh_;      // the temporary, in the folder
  std::string temporary_;  // the temporary as the caller names it
  Options options_;
  int fd_ = -1;
  int error_ = 0;
  int folderSyncError_ = 0;
  bool committed_ = false;
};

}  // namespace rt
