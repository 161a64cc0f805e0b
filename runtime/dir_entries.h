// Reading a directory in large blocks with getdents64: each entry's name and type, no stat.
// The listing and the program search both walk directories this way.
#pragma once

#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

namespace rt {

// Calls each(name, length, d_type) for every entry of the open directory `fd` ("." and ".."
// included), reading up to `size` bytes at a time into `block`. Stops at the end or at a read
// error; what was read before the error stands. Returns 0 at the end, or the errno of the read
// that failed. The block need not be cleared first: only what a read fills is looked at.
template <class Each>
int forEachEntry(int fd, char* block, std::size_t size, Each&& each) {
  for (;;) {
    const long got = ::syscall(SYS_getdents64, fd, block, size);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) return 0;
    for (long at = 0; at < got;) {
      // The records have the layout of glibc's struct dirent64.
      const char* base = block + at;
      unsigned short length = 0;
      std::memcpy(&length, base + offsetof(struct dirent64, d_reclen), sizeof length);
      at += length;
      const char* name = base + offsetof(struct dirent64, d_name);
      each(name, std::strlen(name), static_cast<unsigned char>(base[offsetof(struct dirent64, d_type)]));
    }
  }
}

template <class Each>
int forEachEntry(int fd, std::vector<char>& block, Each&& each) {
  return forEachEntry(fd, block.data(), block.size(), std::forward<Each>(each));
}

}  // namespace rt
