// The full disk, through the unix VFS's replaceable system calls.
#include "tests/support/disk_full.h"

#include <sqlite3.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace testing_support {
namespace {

using WriteFn = ssize_t (*)(int, const void*, size_t);
using PwriteFn = ssize_t (*)(int, const void*, size_t, off_t);
using Pwrite64Fn = ssize_t (*)(int, const void*, size_t, off64_t);

// Writes still let through, counted across all three calls together. It is atomic because SQLite
// may write from several threads.
std::atomic<long> allowance{0};
std::atomic<long> failures{0};
WriteFn realWrite = nullptr;
PwriteFn realPwrite = nullptr;
Pwrite64Fn realPwrite64 = nullptr;

// fetch_sub returns the value before the subtraction: armed with 2, the calls see 2 and 1 and
// pass, then 0 and below and fail until the next arming. The errno matters, as SQLite reports
// ENOSPC as a full disk and not as a general write error.
bool refuse() {
  if (allowance.fetch_sub(1) > 0) return false;
  failures.fetch_add(1);
  errno = ENOSPC;
  return true;
}

ssize_t fullWrite(int fd, const void* buf, size_t n) { return refuse() ? -1 : realWrite(fd, buf, n); }
ssize_t fullPwrite(int fd, const void* buf, size_t n, off_t at) { return refuse() ? -1 : realPwrite(fd, buf, n, at); }
ssize_t fullPwrite64(int fd, const void* buf, size_t n, off64_t at) {
  return refuse() ? -1 : realPwrite64(fd, buf, n, at);
}

sqlite3_vfs* defaultVfs() { return sqlite3_vfs_find(nullptr); }

}  // namespace

void armDiskFull(long allowedWrites) {
  sqlite3_vfs* vfs = defaultVfs();
  // Must come before the lookups below. If already armed, they would return our own wrappers as
  // the real calls, and each wrapper would call itself without end.
  disarmDiskFull();
  allowance = allowedWrites;
  failures = 0;
  // The unix VFS writes through whichever of these it was built with; a null entry is unused.
  realWrite = reinterpret_cast<WriteFn>(vfs->xGetSystemCall(vfs, "write"));
  realPwrite = reinterpret_cast<PwriteFn>(vfs->xGetSystemCall(vfs, "pwrite"));
  realPwrite64 = reinterpret_cast<Pwrite64Fn>(vfs->xGetSystemCall(vfs, "pwrite64"));
  if (realWrite) vfs->xSetSystemCall(vfs, "write", reinterpret_cast<sqlite3_syscall_ptr>(fullWrite));
  if (realPwrite) vfs->xSetSystemCall(vfs, "pwrite", reinterpret_cast<sqlite3_syscall_ptr>(fullPwrite));
  if (realPwrite64) vfs->xSetSystemCall(vfs, "pwrite64", reinterpret_cast<sqlite3_syscall_ptr>(fullPwrite64));
}

void disarmDiskFull() {
  sqlite3_vfs* vfs = defaultVfs();
  // A null pointer puts the VFS's built-in call back, so disarming twice does no harm.
  for (const char* name : {"write", "pwrite", "pwrite64"}) vfs->xSetSystemCall(vfs, name, nullptr);
}

// Still readable after disarming, since only arming resets the count.
long failedWrites() { return failures.load(); }

}  // namespace testing_support
