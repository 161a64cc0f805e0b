// The built-in commands of our command interpreter, written natively.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace rt {

// The names a directory listing found, in the listing's order, kept in one block: what the
// listing wrote into its file, handed to whoever makes something of it without reading the
// file back. Names are views into the block, valid while the listing lives unchanged.
class Listing {
 public:
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  std::string_view operator[](std::size_t i) const { return {arena_.data() + entries_[i].offset, entries_[i].length}; }

  // A name at the end, as it is (a listing made by hand, or one read back).
  void add(std::string_view name);
  // Room for `names` names of `bytes` bytes in all, so that adding them copies nothing again.
  void reserve(std::size_t names, std::size_t bytes) {
    entries_.reserve(names);
    arena_.reserve(bytes);
  }
  // Puts the names in the listing's order: a-z compared as A-Z, then by bytes, so names that
  // differ only in case keep one order.
  void sort();

  // The folder listed, as the listing opened it ("pics/"; "." for the current one), and
  // whether it was not there (the listing is then empty).
  const std::string& folder() const { return folder_; }
  bool folderMissing() const { return folderMissing_; }
  void setFolder(std::string folder, bool missing) {
    folder_ = std::move(folder);
    folderMissing_ = missing;
  }

 private:
  struct Entry {
    std::uint64_t key;  // sort(): 8 upper-cased bytes after the shared prefix, big-endian, zero-padded
    std::uint32_t offset;
    std::uint32_t length;
  };
  std::string_view view(const Entry& e) const { return {arena_.data() + e.offset, e.length}; }
  std::size_t sharedPrefix() const;
  std::uint64_t keyAt(const Entry& e, std::size_t from) const;
  bool tieLess(const Entry& a, const Entry& b, std::size_t from) const;

  std::vector<char> arena_;
  std::vector<Entry> entries_;
  std::string folder_;
  bool folderMissing_ = false;
};

// What a directory listing came to.
struct ListingResult {
  enum class Failed { Nothing, Folder, Output };
  Failed failed = Failed::Nothing;  // Folder: it could not be read; Output: outFile not written
  int error = 0;                    // the errno of the failure, 0 when the listing was written
  std::string folder;               // the folder it listed, as opened ("pics/")
  bool folderMissing = false;       // the folder was not there: the listing is empty
  bool ok() const { return failed == Failed::Nothing; }
};

// The directory listing: the names (no directory part) of the regular, non-hidden files of
// the directory in pathAndMask whose names match its DOS-style mask (* and ?, letters without
// regard to case), sorted with a-z compared as A-Z and then by bytes, one CR LF line each.
// The lines go into outFile through rt::ReplaceFile (a new file beside it, synced, renamed
// over it), so outFile is either this listing, whole, or what it was before. A directory that
// does not exist gives an empty listing (folderMissing). Fails, with outFile left as it was,
// when the directory cannot be opened or read (not a directory, no permission) or when the
// listing cannot be written or renamed. With `names`, the names written are handed back there
// as well (on a failure it holds what was read, or nothing); an empty outFile writes no file,
// the names are only handed back.
ListingResult listDirectory(const std::string& pathAndMask, const std::string& outFile, Listing* names = nullptr);
// The same listing for one who reads the folder ahead of the listing's file: the names only
// handed back (as with an empty outFile), and every entry the folder listed holds (of any
// type, hidden ones too; not "." and "..") told to `entry` as it is read.
using EntrySeen = std::function<void(std::string_view)>;
ListingResult listAhead(const std::string& pathAndMask, Listing& names, const EntrySeen& entry);
// Writes `names` into outFile as the listing writes them, through rt::ReplaceFile. 0, or the
// errno of the step that failed; outFile is then left as it was.
int writeListing(const Listing& names, const std::string& outFile);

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
