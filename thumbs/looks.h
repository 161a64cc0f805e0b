// The pictures of a folder as it holds them: for each one whether it is a regular file (through
// a link, as the listing takes it), its size and its modification time, which tell a changed
// picture from the one a thumbnail was made of. A look is a stat of its own for each picture,
// the one cost of a run that finds nothing changed, so a folder's looks are shared among a few
// threads (each through a descriptor of its own: threads sharing one descriptor contend on its
// count of users) and can be started ahead of the run that takes them, while the command lists
// the folder and writes the listing. The store's manifest is read ahead with them, and so can
// the listing be: the folder is then read once, for the listing and the looks both.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/interpreter.h"
#include "thumbs/manifest.h"

namespace thumbs {

struct Seen {
  bool regular = false;
  int error = 0;  // the errno of a picture that could not be looked at
  std::int64_t size = 0, mtimeNs = 0;
};

// The look at `name` in the folder open at `folderFd`, a link followed.
Seen lookAt(int folderFd, const char* name);

class FolderLooks {
 public:
  // Starts reading `folder` (by path as the scheme names it, "" for the working folder; only
  // read) and looking at each name the DOS-style `mask` takes, in the background, on at most
  // `threads` threads (0: as many as help, up to the processors there are).
  static std::unique_ptr<FolderLooks> byMask(const std::string& folder, const std::string& mask, int threads = 0);
  // The listing of `pathAndMask` (rt::listAhead) read first, in the background as well, and each
  // name it lists looked at in `folder`; when `folder` changed within two seconds, when the
  // listing is not of `folder` itself, or when it fails, the looks are those byMask makes of
  // the mask in it.
  static std::unique_ptr<FolderLooks> byListing(const std::string& folder, const std::string& pathAndMask,
                                                int threads = 0);
  // The same for the names `pictures`, whichever of them the folder holds.
  static std::unique_ptr<FolderLooks> byNames(const std::string& folder, const std::vector<std::string>& pictures);
  ~FolderLooks();  // waits for the looks
  FolderLooks(const FolderLooks&) = delete;
  FolderLooks& operator=(const FolderLooks&) = delete;

  // byListing's listing as soon as it is read, while the looks go on: the names the listing of
  // `pathAndMask` holds, as rt::listDirectory lists them. nullptr when it listed no folder
  // (missing, unreadable, another than `folder`), when the folder had changed within two seconds
  // before it was read, or when it has changed since: the caller lists for itself then.
  const rt::Listing* listing();

  // These wait for the looks first. The look at `name`, or nullptr when it was not looked at
  // (the folder did not hold it, or its name was not wanted). Quickest for names asked for in
  // the listing's order.
  const Seen* find(std::string_view name);
  // Whether the folder had been read, so that held() can be told.
  bool read();
  // Whether the folder held an entry `name` (of any type) when it was read.
  bool held(std::string_view name);
  // The manifest of the store open at `storeFd`, as it was read ahead, when the store still
  // holds that very file (the same inode, size and times: the manifest is only ever replaced
  // whole, by a rename); nothing otherwise, or when it was not read ahead. Once only.
  std::optional<ParsedManifest> manifestIfSame(int storeFd);

  struct State;

 private:
  explicit FolderLooks(std::unique_ptr<State> state);
  void wait();
  std::unique_ptr<State> state_;
};

}  // namespace thumbs
