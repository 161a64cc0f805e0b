// The built-in commands of our command interpreter, written natively.
#pragma once

#include <cstddef>
#include <string>

namespace rt {

// The directory listing: the names (no directory part) of the regular, non-hidden files of
// the directory in pathAndMask whose names match its DOS-style mask (* and ?, letters without
// regard to case), sorted with a-z compared as A-Z and then by bytes, one CR LF line each,
// written into outFile. A directory that does not exist leaves an empty file.
// Returns false (errno set) when outFile cannot be written.
bool listDirectory(const std::string& pathAndMask, const std::string& outFile);

struct SearchStats {
  std::size_t entriesVisited = 0;
  int threads = 0;
};

// The program search: every file under root named `name` (letter case ignored), as full
// paths, sorted, one CR LF line each, into outFile. Walks in parallel, follows no symbolic
// link, stays on root's filesystem, skips what it cannot read, never enters /proc, /sys, /dev.
bool findFiles(const std::string& root, const std::string& name, const std::string& outFile,
               SearchStats* stats = nullptr);

}  // namespace rt
