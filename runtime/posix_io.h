// The few POSIX steps the runtime's services share: whole writes, open descriptors that close
// themselves, the sync that makes a folder's new names survive a crash, and paths made of a
// folder and a name. Replacing a file whole is rt::ReplaceFile's (replace_file.h).
#pragma once

#include <time.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace rt {

// Writes all `size` bytes at `data` to `fd`, going on after short writes and EINTR. Returns 0,
// or the errno of the write that failed (EIO for a write that took nothing); what was written
// before a failure stays written. Async-signal-safe: it calls write(2) and nothing else.
int writeAll(int fd, const void* data, std::size_t size) noexcept;

// The folder holding `path`: all before its last '/', "/" for an entry of the root, "." for a
// name without a folder.
std::string folderOf(std::string_view path);

// A file time (st_mtim, st_ctim) or a clock's reading as nanoseconds since the epoch.
inline std::int64_t nanoseconds(const timespec& t) { return std::int64_t{t.tv_sec} * 1000000000 + t.tv_nsec; }

// `name` in `folder`: one '/' between them, none added when `folder` ends with one; `name`
// itself when `folder` is empty (the current directory).
std::string joinPath(std::string_view folder, std::string_view name);

// Makes what was created, renamed or removed in `folder` survive a crash (fsync of the folder
// itself). Returns 0, or the errno of the open or the fsync that failed.
int syncFolder(const std::string& folder);

// An open file descriptor, closed when its owner goes; -1 owns nothing.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() { close(); }
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int get() const { return fd_; }
  bool isOpen() const { return fd_ >= 0; }
  // Closes the descriptor now. Returns 0, or the errno close(2) reported (the descriptor is
  // given up either way); 0 when nothing was open.
  int close() noexcept;

 private:
  int fd_ = -1;
};

}  // namespace rt
