// prune: the stores of every picture folder of the scheme file, each under its own lock.
#include "app/prune.h"

#include <sys/stat.h>

#include <cstdio>
#include <map>
#include <string>

#include "app/command_support.h"
#include "app/commands.h"
#include "app/record_text.h"
#include "data/state.h"
#include "pages/thumbnail_page.h"
#include "runtime/posix_io.h"

namespace cli {

namespace {

// A folder told apart by what it is, so that "pics" and "pics/" and "./pics/" are one.
struct FolderKey {
  // Inode numbers are unique only within one device, so both values are needed to tell two folders
  // apart.
  dev_t device = 0;
  ino_t inode = 0;
  // Gives std::map its order, device before inode, so the stores are handled in that order and not
  // in the order of the schemes.
  auto operator<=>(const FolderKey&) const = default;
};

struct Folder {
  std::string shown;  // as the first scheme over it names it
  std::vector<thumbs::Box> boxes;
};

// Counts in units of 1,000,000 bytes, with one decimal below ten: 2,340,000 gives "2.3 MB" and
// 41,200,000 gives "41 MB".
std::string megabytes(std::int64_t bytes) {
  char text[32];
  const double mb = static_cast<double>(bytes) / 1e6;
  std::snprintf(text, sizeof text, mb < 10 ? "%.1f MB" : "%.0f MB", mb);
  return text;
}

std::string counted(int n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); }

// Lets the pruning run on by answering true to every call. A notice of waiting is printed once per
// object, which means once per store, since pruneStores makes a new one for each.
class Quiet : public thumbs::Progress {
 public:
  bool step(int, int) override { return true; }
  bool waiting(const std::string& notice) override {
    if (!told_) std::fprintf(stderr, "corvik: %s\n", notice.c_str());
    told_ = true;
    return true;
  }

 private:
  bool told_ = false;
};

}  // namespace

// Works in two passes. The boxes of all schemes over a folder are gathered before any store is
// pruned, because pruning after each scheme would remove sizes that a later scheme over the same
// folder still takes.
int pruneStores(const std::vector<SchemeRecord>& schemes, bool dryRun) {
  std::map<FolderKey, Folder> folders;
  for (const SchemeRecord& scheme : schemes) {
    const std::string folder = pages::pictureFolderOf(scheme);
    struct stat st {};
    // An empty name means the folder worked in, and stat on an empty path would fail, hence the
    // ".".
    if (::stat(folder.empty() ? "." : folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;  // nothing kept there
    Folder& f = folders[FolderKey{st.st_dev, st.st_ino}];
    if (f.shown.empty()) f.shown = folder;
    for (const thumbs::Box box : pages::thumbnailBoxesOf(scheme)) f.boxes.push_back(box);
  }
  int status = 0;
  for (const auto& [key, folder] : folders) {
    Quiet progress;
    const thumbs::Pruned pruned = thumbs::pruneStore(folder.shown, folder.boxes, dryRun, progress);
    const std::string store = utf8Text(rt::joinPath(folder.shown, thumbs::kFolder));
    if (!pruned.failure.empty()) {
      std::fprintf(stderr, "corvik: %s\n", utf8Text(pruned.failure).c_str());
      // One failed store sets the exit status, but the remaining stores are still pruned.
      status = 1;
      continue;
    }
    if (pruned.boxes == 0 && pruned.thumbnails == 0) continue;
    std::printf("%s: %s, %s, %s %s\n", store.c_str(), counted(pruned.boxes, "box", "boxes").c_str(),
                counted(pruned.thumbnails, "thumbnail", "thumbnails").c_str(), megabytes(pruned.bytes).c_str(),
                dryRun ? "would be removed" : "removed");
  }
  return status;
}

int pruneCommand(const Invocation& invocation) {
  std::vector<SchemeRecord> schemes;
  if (!openSchemes()) return kFailed;
  // The result is kept until the file is closed, so that both outcomes close it. A failed read
  // must end the command: sizes taken only by the schemes not read would look unused and be
  // removed.
  const bool read = readSchemes(schemes);
  CRVG.close();  // the stores have locks of their own
  if (!read) return kFailed;
  const int status = pruneStores(schemes, invocation.has(kDryRun));
  return finish(status == 0) == kDone ? status : kFailed;
}

}  // namespace cli
