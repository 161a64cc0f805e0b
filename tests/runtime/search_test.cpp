// The program search: which entries it lists, in what order, and what it refuses to walk into.
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/interpreter.h"
#include "runtime/search_rules.h"
#include "tests/support/harness.h"

namespace {

namespace fs = std::filesystem;
using testing_support::readFile;
using testing_support::ScratchDir;

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) {
      out.push_back(text.substr(at) + "<no CR LF>");
      break;
    }
    out.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return out;
}

void touch(const fs::path& p) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << "x";
}

// Runs `body` in a child that has given up root, so that permissions hold as for any user.
// Returns the child's exit status (0 when `body` returned true).
template <class F>
int asNobody(F body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
                             ::setresuid(65534, 65534, 65534) != 0))
      ::_exit(3);
    ::_exit(body() ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

TEST(SearchRules, PseudoFilesystemsOfTheRealRoot) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"/proc", true},          {"/proc/1/root", true}, {"/sys", true},         {"/sys/fs", true},
      {"/dev", true},           {"/dev/shm", true},     {"/", false},           {"/process", false},
      {"/system", false},       {"/devel", false},      {"/home/proc", false},  {"/tmp/x/dev", false},
      {"proc", false},
  };
  for (const auto& [path, excluded] : cases) EXPECT_EQ(rt::search::excludedDirectory(path), excluded) << path;
}

TEST(SearchRules, NamesAndOrder) {
  const std::string folded = rt::search::foldName("FireFox-ESR");
  EXPECT_EQ(folded, "FIREFOX-ESR");
  EXPECT_TRUE(rt::search::sameName("firefox-esr", folded));
  EXPECT_TRUE(rt::search::sameName("FIREFOX-esr", folded));
  EXPECT_FALSE(rt::search::sameName("firefox-es", folded));
  EXPECT_FALSE(rt::search::sameName("firefox_esr", folded));
  // Only ASCII letters fold: a byte above 0x7F matches only itself.
  EXPECT_TRUE(rt::search::sameName("\xc3\xa9", rt::search::foldName("\xc3\xa9")));
  EXPECT_FALSE(rt::search::sameName("\xc3\x89", rt::search::foldName("\xc3\xa9")));

  // Letters ignore case first; names equal but for case still come out in one fixed order.
  EXPECT_TRUE(rt::search::listingBefore("/a/x", "/B/x"));
  EXPECT_TRUE(rt::search::listingBefore("/A/x", "/a/x"));
  EXPECT_FALSE(rt::search::listingBefore("/a/x", "/A/x"));
  EXPECT_TRUE(rt::search::listingBefore("/a", "/a/x"));
  EXPECT_FALSE(rt::search::listingBefore("/a/x", "/a/x"));
}

// A tree with matches in every letter case, at several depths, behind links and beside things
// that must not be listed.
class SearchTree : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = dir_.path() / "tree";
    touch(root_ / "a" / "Firefox");
    touch(root_ / "B" / "deep" / "er" / "FIREFOX");
    touch(root_ / ".hidden" / "firefox");
    touch(root_ / "firefox" / "firefox");  // a directory of that name is walked, not listed
    touch(root_ / "a" / "firefox.sh");
    touch(root_ / "a" / "firefoxx");
    touch(root_ / "a" / "fire");
    fs::create_symlink("../a/Firefox", root_ / "B" / "firefox");  // a link to a program is listed
    fs::create_symlink("missing", root_ / "a" / "FIREfox");       // even when it leads nowhere
    fs::create_symlink(".", root_ / "loop");                      // links are never walked into
    fs::create_symlink("..", root_ / "a" / "up");
    touch(dir_.path() / "outside" / "firefox");
    fs::create_symlink(dir_.path() / "outside", root_ / "out");
    ASSERT_EQ(::mkfifo((root_ / "B" / "FireFox").c_str(), 0644), 0);  // not a file to run
  }

  std::vector<std::string> expected() const {
    const std::string r = root_.string();
    return {r + "/.hidden/firefox", r + "/a/FIREfox",          r + "/a/Firefox",
            r + "/B/deep/er/FIREFOX", r + "/B/firefox", r + "/firefox/firefox"};
  }

  ScratchDir dir_;
  fs::path root_;
};

TEST_F(SearchTree, ListsEveryMatchSortedAsFullPaths) {
  const std::string r = root_.string();
  // However the root is written, the lines are the same absolute paths.
  for (const std::string& root : {r, r + "/", std::string("tree")}) {
    SCOPED_TRACE(root);
    rt::SearchStats stats;
    ASSERT_TRUE(rt::findFiles(root, "fIrEfOx", "CFIND.TXT", &stats));
    EXPECT_EQ(lines(dir_.read("CFIND.TXT")), expected());
    // Every entry once: links, the loop included, are counted but never entered.
    EXPECT_EQ(stats.entriesVisited, 19u);
    EXPECT_GE(stats.threads, 2);
  }
}

TEST_F(SearchTree, NoMatchLeavesAnEmptyFile) {
  dir_.write("CFIND.TXT", "old line\r\n");
  for (const char* name : {"chrome", "firefo", "a/Firefox", ""}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(rt::findFiles(root_.string(), name, "CFIND.TXT"));
    EXPECT_EQ(dir_.read("CFIND.TXT"), "");
  }
  ASSERT_TRUE(rt::findFiles((dir_.path() / "no-such-root").string(), "firefox", "CFIND.TXT"));
  EXPECT_EQ(dir_.read("CFIND.TXT"), "");
}

TEST_F(SearchTree, UnwritableOutputFails) {
  errno = 0;
  EXPECT_FALSE(rt::findFiles(root_.string(), "firefox", (dir_.path() / "no-dir" / "CFIND.TXT").string()));
  EXPECT_EQ(errno, ENOENT);
}

TEST_F(SearchTree, UnreadableDirectoryIsSkipped) {
  touch(root_ / "locked" / "firefox");
  touch(root_ / "locked" / "inner" / "firefox");
  fs::permissions(root_ / "locked", fs::perms::none);
  // The child writes its listing where anyone may.
  const fs::path outDir = dir_.path() / "out-dir";
  fs::create_directory(outDir);
  fs::permissions(outDir, fs::perms::all);
  fs::permissions(dir_.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
  const std::string out = (outDir / "CFIND.TXT").string();
  EXPECT_EQ(asNobody([&] { return rt::findFiles(root_.string(), "firefox", out); }), 0);
  EXPECT_EQ(lines(readFile(out)), expected());
  fs::permissions(root_ / "locked", fs::perms::owner_all);
}

TEST(SearchRealRoot, StaysOutOfPseudoFilesystems) {
  ScratchDir dir;
  struct stat st {};
  ASSERT_EQ(::lstat("/usr/bin/ls", &st), 0);
  rt::SearchStats stats;
  ASSERT_TRUE(rt::findFiles("/", "LS", "CFIND.TXT", &stats));
  const std::vector<std::string> found = lines(dir.read("CFIND.TXT"));
  EXPECT_NE(std::find(found.begin(), found.end(), "/usr/bin/ls"), found.end());
  for (const std::string& line : found) {
    EXPECT_EQ(line.rfind("/proc/", 0), std::string::npos) << line;
    EXPECT_EQ(line.rfind("/sys/", 0), std::string::npos) << line;
    EXPECT_EQ(line.rfind("/dev/", 0), std::string::npos) << line;
    EXPECT_EQ(line.find("//"), std::string::npos) << line;
  }
  EXPECT_GT(stats.entriesVisited, 1000u);
}

}  // namespace
