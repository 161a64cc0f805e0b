// Scratch directories and the paths of the source tree.
#include "tests/support/harness.h"

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

namespace testing_support {

namespace fs = std::filesystem;

ScratchDir::ScratchDir() : previous_(fs::current_path()) {
  // mkdtemp replaces the X's in place, so it needs a writable string of our own.
  std::string tmpl = (fs::temp_directory_path() / "corvik-test-XXXXXX").string();
  char* made = mkdtemp(tmpl.data());
  path_ = made ? fs::path(made) : fs::temp_directory_path();
  fs::current_path(path_);
}

ScratchDir::~ScratchDir() {
  // The error_code forms keep a failed cleanup from throwing out of the destructor. The old
  // directory is made current first, so the process is not left standing in a removed one.
  std::error_code ec;
  fs::current_path(previous_, ec);
  fs::remove_all(path_, ec);
}

void ScratchDir::write(const std::string& name, const std::string& bytes) const {
  std::ofstream out(path_ / name, std::ios::binary);
  out << bytes;
}

std::string ScratchDir::read(const std::string& name) const { return readFile(path_ / name); }

bool ScratchDir::exists(const std::string& name) const { return fs::exists(path_ / name); }

void makeClosedFolders(const fs::path& folder) {
  // Noted before anything is created, because afterwards new folders look like old ones. With only
  // root present, root/apps/web records web and then apps, and root keeps its mode.
  std::vector<fs::path> missing;
  for (fs::path p = folder; !p.empty() && !fs::exists(p); p = p.parent_path()) {
    missing.push_back(p);
    // The top folder is its own parent, so the walk would not end there by itself.
    if (p == p.parent_path()) break;
  }
  fs::create_directories(folder);
  for (const fs::path& p : missing)
    fs::permissions(p, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                           fs::perms::others_exec);
}

bool onBuildMachine() {
  const char* ci = std::getenv("CI");
  if (ci == nullptr) return false;
  std::string value(ci);
  // Lower case first, so "False" counts as off too.
  for (char& c : value) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return !value.empty() && value != "0" && value != "false";
}

fs::path sourceDir() { return CORVIK_SOURCE_DIR; }
fs::path fixturesDir() { return CORVIK_FIXTURES; }

// A file that cannot be opened reads as "", the same as an empty one; use exists() where the
// difference matters.
std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace testing_support
