// A full disk for SQLite: the default VFS's write calls start failing with ENOSPC after a
// given number of further writes, until disarmed. Only SQLite's own file writes are affected.
#pragma once

namespace testing_support {

// Lets `allowedWrites` more writes through, then fails every write with ENOSPC.
void armDiskFull(long allowedWrites);
// Writes work again.
void disarmDiskFull();
// Writes that failed since the last arming.
long failedWrites();

// Arms for the lifetime of the object.
class DiskFull {
 public:
  explicit DiskFull(long allowedWrites) { armDiskFull(allowedWrites); }
  ~DiskFull() { disarmDiskFull(); }
  DiskFull(const DiskFull&) = delete;
  DiskFull& operator=(const DiskFull&) = delete;
};

}  // namespace testing_support
