// The thumbnail engine as a command for bench/thumbnails.sh:
//   bench_thumbnails_tool [--fresh] FOLDER BOX_WIDTH BOX_HEIGHT
// makes the thumbnails of every *.jpg and *.png in FOLDER (sorted by name, as a listing gives
// them) at twice the box;
// --fresh first removes the thumbnails of an earlier run. Prints the summary and the workers.
#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "thumbs/pool.h"
#include "thumbs/thumbnails.h"

namespace {

class Silent : public thumbs::Progress {
 public:
  bool step(int, int) override { return true; }
};

std::vector<std::string> picturesIn(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.ends_with(".jpg") || name.ends_with(".png")) names.push_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  const bool fresh = !args.empty() && args[0] == "--fresh";
  if (fresh) args.erase(args.begin());
  if (args.size() != 3) {
    std::fprintf(stderr, "usage: %s [--fresh] FOLDER BOX_WIDTH BOX_HEIGHT\n", argv[0]);
    return 2;
  }
  const std::string& folder = args[0];
  if (fresh) {
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(folder) / thumbs::kFolder, ignored);
  }
  Silent progress;
  const thumbs::Outcome outcome =
      thumbs::makeThumbnails(folder, picturesIn(folder), {{2 * std::atoi(args[1].c_str()), 2 * std::atoi(args[2].c_str())}}, progress);
  std::printf("%s; workers %d\n", thumbs::summary(outcome).c_str(), thumbs::processorCount());
  if (!outcome.ok()) std::fprintf(stderr, "%s\n", outcome.failure.empty() ? "stopped" : outcome.failure.c_str());
  return outcome.ok() ? 0 : 1;
}
