// Fake programs made at run time.
#include "tests/support/fake_programs.h"

#include <fstream>
#include <string>

#include "config/finder_names.h"
#include "tests/support/harness.h"

namespace testing_support {

namespace fs = std::filesystem;

namespace {

// A word the shell reads back as exactly `text`.
std::string shellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

void writeFakeProgram(const fs::path& path, const fs::path& log) {
  makeClosedFolders(path.parent_path());
  const std::string to = shellQuoted(log.string());
  std::ofstream(path, std::ios::binary) << "#!/bin/sh\n"
                                        << "printf '%s' \"$0\" >> " << to << "\n"
                                        << "for a in \"$@\"; do printf ' [%s]' \"$a\" >> " << to << "; done\n"
                                        << "printf '\\n' >> " << to << "\n";
  // Whatever the umask, the finder and the launchers take it: nobody else may write the file
  // or its folder.
  const fs::perms mode = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                         fs::perms::others_read | fs::perms::others_exec;
  fs::permissions(path, mode);
  fs::permissions(path.parent_path(), mode);
}

fs::path makeFakePrograms(const fs::path& root) {
  const fs::path log = root / "launches.log";
  const fs::path places[] = {root / "apps" / "web", root / "apps" / "web", root / "apps", root / "tools"};
  static_assert(sizeof places / sizeof places[0] == kFinderDefaultNames.size());
  for (std::size_t i = 0; i < kFinderDefaultNames.size(); ++i)
    writeFakeProgram(places[i] / kFinderDefaultNames[i], log);
  std::ofstream(root / "apps" / "readme.txt") << "not a program\n";
  return places[0] / kFinderDefaultNames[0];
}

}  // namespace testing_support
