// The program search's rules on names and paths, apart from the walk so they can be tested alone.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace rt::search {

constexpr unsigned char upper(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }

// The name as the walk compares it: a-z turned to A-Z, nothing else changed.
std::string foldName(std::string_view name);

// Whether an entry's name is the folded name, ASCII letters compared without regard to case.
bool sameName(std::string_view entry, std::string_view folded);

// The pseudo-filesystems of the real root that the walk never enters, whatever device they
// report: /proc, /sys, /dev and everything below them.
bool excludedDirectory(std::string_view absolutePath);

// Whether a path can stand on one line of the listing: no control byte (a line feed would
// split it, a Ctrl-Z at a line's start would end the file).
bool listablePath(std::string_view path);

// The order of the listing: a-z compared as A-Z, then the bytes themselves, so paths that
// differ only in case still come out in one fixed order.
bool listingBefore(std::string_view a, std::string_view b);

// Who runs the search, as the kernel sees it for permissions: the effective ids and the
// supplementary groups.
struct User {
  uid_t uid = 0;
  gid_t gid = 0;
  std::vector<gid_t> groups;
};
User currentUser();

// Whether a file is a program this user may run and that nobody else could have put there or
// changed: a regular file with an execute bit the user has (for root, any execute bit), owned
// by root or the user, not writable by group or others.
bool trustedProgram(const struct stat& file, const User& user);

// Whether a folder lets nobody else put a file in it: a directory not writable by others.
bool trustedFolder(const struct stat& folder);

// A folder told apart by its device and inode, so that two paths to one folder (/bin and
// /usr/bin on a merged-/usr system, a link in PATH) are the same folder.
struct FolderId {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FolderId&) const = default;
};

// The folders of a PATH value that exist, in its order. Empty and relative entries name no
// fixed folder and are left out.
std::vector<FolderId> pathFolders(std::string_view pathVariable);

// The place of a folder in PATH's order: its index in `folders`, or folders.size() when it is
// not among them.
std::size_t pathRank(const FolderId& folder, const std::vector<FolderId>& folders);

}  // namespace rt::search
