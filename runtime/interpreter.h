// The built-in commands of our command interpreter, written natively.
#pragma once

#include <cstddef>
#include <string>

namespace rt {

// What a directory listing came to.
struct ListingResult {
  enum class Failed { Nothing, Folder, Output };
  Failed failed = Failed::Nothing;  // Folder: it could not be read; Output: outFile not written
  int error = 0;                    // the errno of the failure, 0 when the listing was written
  bool ok() const { return failed == Failed::Nothing; }
};

// The directory listing: the names (no directory part) of the regular, non-hidden files of
// the directory in pathAndMask whose names match its DOS-style mask (* and ?, letters without
// regard to case), sorted with a-z compared as A-Z and then by bytes, one CR LF line each.
// The lines go into a new file beside outFile that is then renamed over it, so outFile is
// either this listing, whole, or what it was before. A directory that does not exist gives an
// empty listing. Fails, with outFile left as it was, when the directory cannot be opened or
// read (not a directory, no permission) or when the listing cannot be written or renamed.
ListingResult listDirectory(const std::string& pathAndMask, const std::string& outFile);

struct SearchStats {
  std::size_t entriesVisited = 0;
  int threads = 0;  // how many walked: the caller and the workers the system would start
};

// The program search: every program under root named `name` (letter case ignored) that the
// user may run and nobody else could have planted, as full paths, one CR LF line each, into
// outFile. A hit counts when it passes the trust rule (search::trustedPath in search_rules.h):
// followed through every link, a regular file with an execute bit the user has (for root:
// any), owned by root or the user and writable by neither group nor others, every folder on
// the way from / to it and to each link likewise (a sticky folder others may write passes an
// entry of root's or the user's). Hits in the folders of PATH come first, in PATH's order (folders compared by device and
// inode), then the rest sorted. Walks in parallel, walks into no symbolic link, stays on
// root's filesystem, skips what it cannot read, never enters /proc, /sys, /dev, and stats only
// the hits. Returns false (errno set) when outFile cannot be written; a root that cannot be
// read leaves an empty file.
bool findFiles(const std::string& root, const std::string& name, const std::string& outFile,
               SearchStats* stats = nullptr);

}  // namespace rt
