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

// A file the search takes: mode 0755 in a folder of mode 0755, whatever the umask.
void program(const fs::path& p) {
  touch(p);
  const fs::perms mode = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                         fs::perms::others_read | fs::perms::others_exec;
  fs::permissions(p, mode);
  fs::permissions(p.parent_path(), mode);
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

struct stat fileWith(mode_t mode, uid_t owner, gid_t group) {
  struct stat st {};
  st.st_mode = mode;
  st.st_uid = owner;
  st.st_gid = group;
  return st;
}

TEST(SearchRules, ProgramsThatCount) {
  const rt::search::User root{0, 0, {}};
  const rt::search::User user{1000, 100, {20, 30}};
  struct Case {
    mode_t mode;
    uid_t owner;
    gid_t group;
    const rt::search::User& who;
    bool counts;
    const char* why;
  };
  const std::vector<Case> cases = {
      {S_IFREG | 0755, 0, 0, user, true, "root's program, run by others"},
      {S_IFREG | 0700, 1000, 100, user, true, "the user's own program"},
      {S_IFREG | 0644, 0, 0, user, false, "no execute bit"},
      {S_IFREG | 0644, 0, 0, root, false, "no execute bit, even for root"},
      {S_IFREG | 0744, 0, 0, user, false, "only its owner may run it"},
      {S_IFREG | 0611, 1000, 100, user, false, "the owner's class has no execute bit, the others have"},
      {S_IFREG | 0750, 0, 100, user, true, "the user's group may run it"},
      {S_IFREG | 0750, 0, 30, user, true, "a supplementary group may run it"},
      {S_IFREG | 0751, 0, 40, user, true, "others may run it"},
      {S_IFREG | 0750, 0, 40, user, false, "another group's program"},
      {S_IFREG | 0100, 0, 0, root, true, "root runs any execute bit"},
      {S_IFREG | 0010, 1000, 0, root, false, "root, but owned by someone else"},
      {S_IFREG | 0775, 0, 0, user, false, "group-writable"},
      {S_IFREG | 0757, 0, 0, root, false, "world-writable"},
      {S_IFREG | 0755, 1001, 100, user, false, "another user's"},
      {S_IFREG | 0755, 1000, 100, root, false, "another user's, seen by root"},
      {S_IFDIR | 0755, 0, 0, root, false, "a directory"},
      {S_IFIFO | 0755, 0, 0, root, false, "a pipe"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(rt::search::trustedProgram(fileWith(c.mode, c.owner, c.group), c.who), c.counts) << c.why;

  EXPECT_TRUE(rt::search::trustedFolder(fileWith(S_IFDIR | 0755, 1000, 100)));
  EXPECT_TRUE(rt::search::trustedFolder(fileWith(S_IFDIR | 0775, 0, 0)));  // the group is trusted with it
  EXPECT_FALSE(rt::search::trustedFolder(fileWith(S_IFDIR | 0777, 0, 0)));
  EXPECT_FALSE(rt::search::trustedFolder(fileWith(S_IFDIR | 01777, 0, 0)));  // sticky, as /tmp: still anyone's
  EXPECT_FALSE(rt::search::trustedFolder(fileWith(S_IFREG | 0755, 0, 0)));
}

TEST(SearchRules, PathFoldersByDeviceAndInode) {
  ScratchDir dir;
  fs::create_directories(dir.path() / "one");
  fs::create_directories(dir.path() / "two");
  fs::create_symlink("two", dir.path() / "link-to-two");
  const auto id = [](const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return rt::search::FolderId{st.st_dev, st.st_ino};
  };
  const std::string one = (dir.path() / "one").string();
  const std::vector<rt::search::FolderId> folders = rt::search::pathFolders(
      "two:" + one + "::" + (dir.path() / "missing").string() + ":" + (dir.path() / "link-to-two").string() + ":" + one +
      ":" + (dir.path() / "one" / ".." / "one").string() + "/");
  EXPECT_EQ(folders, (std::vector<rt::search::FolderId>{id(one), id(dir.path() / "two"), id(one), id(one)}));
  EXPECT_EQ(rt::search::pathRank(id(one), folders), 0u);
  EXPECT_EQ(rt::search::pathRank(id(dir.path() / "two"), folders), 1u);  // reached through the link
  EXPECT_EQ(rt::search::pathRank(id(dir.path()), folders), folders.size());
  EXPECT_TRUE(rt::search::pathFolders("").empty());
}

// A tree with matches in every letter case, at several depths, behind links and beside things
// that must not be listed.
class SearchTree : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = dir_.path() / "tree";
    program(root_ / "a" / "Firefox");
    program(root_ / "B" / "deep" / "er" / "FIREFOX");
    program(root_ / ".hidden" / "firefox");
    program(root_ / "firefox" / "firefox");  // a directory of that name is walked, not listed
    program(root_ / "a" / "firefox.sh");
    program(root_ / "a" / "firefoxx");
    program(root_ / "a" / "fire");
    fs::create_symlink("../a/Firefox", root_ / "B" / "firefox");  // a link to a program is listed
    fs::create_symlink("missing", root_ / "a" / "FIREfox");       // one that leads nowhere is not
    fs::create_symlink(".", root_ / "loop");                      // links are never walked into
    fs::create_symlink("..", root_ / "a" / "up");
    touch(dir_.path() / "outside" / "firefox");
    fs::create_symlink(dir_.path() / "outside", root_ / "out");
    ASSERT_EQ(::mkfifo((root_ / "B" / "FireFox").c_str(), 0644), 0);  // not a file to run
  }

  std::vector<std::string> expected() const {
    const std::string r = root_.string();
    return {r + "/.hidden/firefox", r + "/a/Firefox", r + "/B/deep/er/FIREFOX", r + "/B/firefox",
            r + "/firefox/firefox"};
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
  program(root_ / "locked" / "firefox");
  program(root_ / "locked" / "inner" / "firefox");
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
  // ls lies in /usr/bin on a merged /usr, in /bin on a system (or build chroot) without it.
  std::string ls;
  for (const char* candidate : {"/usr/bin/ls", "/bin/ls"}) {
    struct stat st {};
    if (ls.empty() && ::lstat(candidate, &st) == 0 && S_ISREG(st.st_mode)) ls = candidate;
  }
  ASSERT_FALSE(ls.empty());
  rt::SearchStats stats;
  ASSERT_TRUE(rt::findFiles("/", "LS", "CFIND.TXT", &stats));
  const std::vector<std::string> found = lines(dir.read("CFIND.TXT"));
  EXPECT_NE(std::find(found.begin(), found.end(), ls), found.end()) << ls;
  for (const std::string& line : found) {
    EXPECT_EQ(line.rfind("/proc/", 0), std::string::npos) << line;
    EXPECT_EQ(line.rfind("/sys/", 0), std::string::npos) << line;
    EXPECT_EQ(line.rfind("/dev/", 0), std::string::npos) << line;
    EXPECT_EQ(line.find("//"), std::string::npos) << line;
  }
  EXPECT_GT(stats.entriesVisited, 1000u);
}

}  // namespace
