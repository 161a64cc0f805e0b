// The program search's rules on names, paths and trust, apart from the walk so they can be
// tested alone. The trust rule is also the launchers' and the thumbnail pool's.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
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

// A folder told apart by its device and inode, so that two paths to one folder (/bin and
// /usr/bin on a merged-/usr system, a link in PATH) are the same folder.
struct FolderId {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FolderId&) const = default;
};

// ---- Trust ---------------------------------------------------------------------------------
//
// A program is found or started only when nobody but root and the user could have put it
// where it is or changed it. Following every link to the real file, the file is a regular
// file with an execute bit the user has, owned by root or the user and writable by neither
// group nor others; and every folder on the way to it and to each link, from / down, is owned
// by root or the user and writable by neither group nor others. A sticky folder that others
// may write (as /tmp) is passed when the entry under it is owned by root or the user, since
// nobody else may then rename or remove that entry.
//
// The finder applies the rule to every hit, and the launchers to a stored program just before
// they start it (shell::checkBeforeStart). Any other program Corvik starts, such as the
// thumbnail pool's worker, takes the same one call, made right before the start, since it
// looks at the file system as it is at the call:
//   if (!rt::search::trustedPath(worker, rt::search::currentUser()).trusted()) ... not started

// What the rule says of a path, and about which file, folder or link.
struct PathTrust {
  enum class Verdict {
    Trusted,           // nobody but root and the user could have changed it
    OwnedByOther,      // a folder, link or the file itself belongs to someone else
    WritableByOthers,  // a folder or the file itself may be written by group or others
    NotProgram,        // the file is not a regular file with an execute bit the user has
    Missing,           // a component is not there or could not be looked at (`error` says why)
    LinkLoop,          // more links on the way than kMaxLinks
  };
  Verdict verdict = Verdict::Missing;
  std::string at;  // the entry the verdict is about, as a path with no link in it
  int error = 0;   // Missing: the errno of the lookup that failed
  bool trusted() const { return verdict == Verdict::Trusted; }
  // The two verdicts that say someone else could change what would run.
  bool othersCanChange() const { return verdict == Verdict::OwnedByOther || verdict == Verdict::WritableByOthers; }
};

// Links followed for one path before it counts as a loop, as the kernel counts them.
constexpr int kMaxLinks = 40;

// The rule on one file that would be run, by its status alone (the folders on the way are
// trustedPath's): Trusted, OwnedByOther, WritableByOthers or NotProgram. For root any execute
// bit counts, as the kernel has it.
PathTrust::Verdict programVerdict(const struct stat& file, const User& user);

// The verdicts on folders reached during one search, by their path (which holds no link, as
// trustedPath resolves every one), so that a thousand hits in /usr/bin look at /usr once. Keep
// one only as long as one search: a folder may be opened to others any time after.
class TrustCache {
 public:
  struct Folder {
    PathTrust trust;         // Trusted, or why the folder or one above it is not
    bool entriesMustBeOurs;  // sticky and writable by others: only root's and the user's entries pass
    FolderId id;             // the folder's own, when it was looked at
  };
  const Folder* find(const std::string& path) const;
  void keep(const std::string& path, Folder folder);

 private:
  std::unordered_map<std::string, Folder> folders_;
};

// The rule on a path: `path` is resolved component by component from / (a relative one from
// the current folder), each link read with readlink and its target taken from the link's own
// folder when relative, with at most kMaxLinks links. Returns Trusted, or the first thing on
// the way that fails and why. `cache`, when given, keeps the folders' verdicts for later calls.
PathTrust trustedPath(const std::string& path, const User& user, TrustCache* cache = nullptr);

// Where posix_spawnp would find `name`: a name with a '/' is itself; a bare name is looked
// for in each folder of `pathVariable` in turn (an empty entry is the current folder; no PATH
// at all is /bin:/usr/bin, as the C library takes it), and the first that is a regular file
// the process may execute is the one. Empty when none is, with `error` ENOENT, or EACCES when
// a file of that name was there but could not be run.
struct FoundProgram {
  std::string path;
  int error = 0;
};
FoundProgram programOnPath(const std::string& name, const char* pathVariable);

// The folders of a PATH value that exist, in its order. Empty and relative entries name no
// fixed folder and are left out.
std::vector<FolderId> pathFolders(std::string_view pathVariable);

// The place of a folder in PATH's order: its index in `folders`, or folders.size() when it is
// not among them.
std::size_t pathRank(const FolderId& folder, const std::vector<FolderId>& folders);

}  // namespace rt::search
