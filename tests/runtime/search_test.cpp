// The program search: which entries it lists, in what order, and what it refuses to walk into.
#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/interpreter.h"
#include "runtime/search_rules.h"
#include "runtime/worker_thread.h"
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

// A file the search takes: mode 0755 in folders of mode 0755, whatever the umask.
void program(const fs::path& p) {
  testing_support::makeClosedFolders(p.parent_path());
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
  using V = rt::search::PathTrust::Verdict;
  const rt::search::User root{0, 0, {}};
  const rt::search::User user{1000, 100, {20, 30}};
  struct Case {
    mode_t mode;
    uid_t owner;
    gid_t group;
    const rt::search::User& who;
    V verdict;
    const char* why;
  };
  const std::vector<Case> cases = {
      {S_IFREG | 0755, 0, 0, user, V::Trusted, "root's program, run by others"},
      {S_IFREG | 0700, 1000, 100, user, V::Trusted, "the user's own program"},
      {S_IFREG | 0644, 0, 0, user, V::NotProgram, "no execute bit"},
      {S_IFREG | 0644, 0, 0, root, V::NotProgram, "no execute bit, even for root"},
      {S_IFREG | 0744, 0, 0, user, V::NotProgram, "only its owner may run it"},
      {S_IFREG | 0611, 1000, 100, user, V::NotProgram, "the owner's class has no execute bit, the others have"},
      {S_IFREG | 0750, 0, 100, user, V::Trusted, "the user's group may run it"},
      {S_IFREG | 0750, 0, 30, user, V::Trusted, "a supplementary group may run it"},
      {S_IFREG | 0751, 0, 40, user, V::Trusted, "others may run it"},
      {S_IFREG | 0750, 0, 40, user, V::NotProgram, "another group's program"},
      {S_IFREG | 0100, 0, 0, root, V::Trusted, "root runs any execute bit"},
      {S_IFREG | 0010, 1000, 0, root, V::OwnedByOther, "root, but owned by someone else"},
      {S_IFREG | 0775, 0, 0, user, V::WritableByOthers, "group-writable"},
      {S_IFREG | 0757, 0, 0, root, V::WritableByOthers, "world-writable"},
      {S_IFREG | 0755, 1001, 100, user, V::OwnedByOther, "another user's"},
      {S_IFREG | 0755, 1000, 100, root, V::OwnedByOther, "another user's, seen by root"},
      {S_IFDIR | 0755, 0, 0, root, V::NotProgram, "a directory"},
      {S_IFIFO | 0755, 0, 0, root, V::NotProgram, "a pipe"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(rt::search::programVerdict(fileWith(c.mode, c.owner, c.group), c.who), c.verdict) << c.why;
}

// Someone with no account here, to give files away to.
constexpr uid_t kStranger = 54321;

void own(const fs::path& p, uid_t owner) { ASSERT_EQ(::lchown(p.c_str(), owner, owner), 0) << p; }

void folder(const fs::path& p, fs::perms mode) {
  testing_support::makeClosedFolders(p);
  fs::permissions(p, mode);
}

constexpr fs::perms kClosed = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec;

// A tree holding each way a program can be open to someone else, most of them reached as a
// "prog" of a folder of their own, beside programs that nobody else could change. The scratch
// folder above it is root's, mode 0700, in the sticky /tmp, so everything above the tree passes.
class TrustTree : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give files away to another user";
    t_ = fs::canonical(dir_.path());
    const fs::path& t = t_;
    program(t / "good" / "prog");
    link("../good/prog", t / "good-link" / "prog");  // relative: from the link's folder, not ours
    link((t / "good" / "prog").string(), t / "good-abs" / "prog");
    link("../good/prog", t / "theirs" / "prog");
    own(t / "theirs", kStranger);
    program(t / "group-folder" / "prog");
    fs::permissions(t / "group-folder", fs::perms::group_write, fs::perm_options::add);
    program(t / "group-file" / "prog");
    fs::permissions(t / "group-file" / "prog", fs::perms::group_write, fs::perm_options::add);
    program(t / "their-file" / "prog");
    own(t / "their-file" / "prog", kStranger);
    // A chain of links through a folder anyone may write, without the sticky bit.
    link("../good/prog", t / "open" / "prog");
    fs::permissions(t / "open", fs::perms::all);
    link("../open/prog", t / "via-open" / "prog");
    link((t / "group-folder" / "prog").string(), t / "bad-abs" / "prog");
    // Sticky folders anyone may write, as /tmp.
    program(t / "sticky-ours" / "prog");
    program(t / "sticky-ours" / "roots" / "prog");
    program(t / "sticky-ours" / "strangers" / "prog");
    own(t / "sticky-ours" / "strangers", kStranger);
    folder(t / "sticky-ours", fs::perms::all | fs::perms::sticky_bit);
    program(t / "sticky-theirs" / "prog");
    own(t / "sticky-theirs" / "prog", kStranger);
    folder(t / "sticky-theirs", fs::perms::all | fs::perms::sticky_bit);
    // A link cannot be written, but in a sticky folder its owner may put another in its place.
    link("../good/prog", t / "sticky-links" / "prog");
    own(t / "sticky-links" / "prog", kStranger);
    link("../good/prog", t / "sticky-links" / "ours");
    folder(t / "sticky-links", fs::perms::all | fs::perms::sticky_bit);
    link("prog", t / "loop" / "prog");
    link("../loop-b/prog", t / "loop-a" / "prog");
    link("../loop-a/prog", t / "loop-b" / "prog");
    link("nowhere", t / "dangling" / "prog");
    program(t / "plain" / "prog");
    fs::permissions(t / "plain" / "prog", fs::perms::owner_read | fs::perms::owner_write);
  }

  void program(const fs::path& p) {
    folder(p.parent_path(), kClosed);
    std::ofstream(p) << "#!/bin/sh\n";
    fs::permissions(p, kClosed);
  }
  void link(const std::string& target, const fs::path& p) {
    folder(p.parent_path(), kClosed);
    fs::create_symlink(target, p);
  }

  ScratchDir dir_;
  fs::path t_;
};

TEST_F(TrustTree, EachWayInIsJudgedByItsWeakestStep) {
  using V = rt::search::PathTrust::Verdict;
  const rt::search::User root{0, 0, {}};
  const rt::search::User stranger{kStranger, kStranger, {}};
  struct Case {
    std::string path;  // from the scratch folder, the current one
    const rt::search::User& who;
    V verdict;
    std::string at;  // from the scratch folder
    int error;
  };
  const std::string abs = (t_ / "good" / "prog").string();
  const std::vector<Case> cases = {
      {"good/prog", root, V::Trusted, "good/prog", 0},
      {abs, root, V::Trusted, "good/prog", 0},
      {"good-link/prog", root, V::Trusted, "good/prog", 0},
      {"good-abs/prog", root, V::Trusted, "good/prog", 0},
      {"./good/../good-link/./prog", root, V::Trusted, "good/prog", 0},
      {"theirs/prog", root, V::OwnedByOther, "theirs", 0},
      {"group-folder/prog", root, V::WritableByOthers, "group-folder", 0},
      {"group-file/prog", root, V::WritableByOthers, "group-file/prog", 0},
      {"their-file/prog", root, V::OwnedByOther, "their-file/prog", 0},
      {"via-open/prog", root, V::WritableByOthers, "open", 0},
      {"bad-abs/prog", root, V::WritableByOthers, "group-folder", 0},
      {"sticky-ours/prog", root, V::Trusted, "sticky-ours/prog", 0},
      {"sticky-ours/roots/prog", root, V::Trusted, "sticky-ours/roots/prog", 0},
      {"sticky-ours/strangers/prog", root, V::OwnedByOther, "sticky-ours/strangers", 0},
      {"sticky-theirs/prog", root, V::OwnedByOther, "sticky-theirs/prog", 0},
      {"sticky-links/prog", root, V::OwnedByOther, "sticky-links/prog", 0},
      {"sticky-links/ours", root, V::Trusted, "good/prog", 0},
      {"loop/prog", root, V::LinkLoop, "loop/prog", ELOOP},
      {"loop-a/prog", root, V::LinkLoop, "loop-a/prog", ELOOP},
      {"dangling/prog", root, V::Missing, "dangling/nowhere", ENOENT},
      {"good/none", root, V::Missing, "good/none", ENOENT},
      {"good/prog/", root, V::Missing, "good/prog", ENOTDIR},
      {"good/prog/x", root, V::Missing, "good/prog", ENOTDIR},
      {"plain/prog", root, V::NotProgram, "plain/prog", 0},
      {"good", root, V::NotProgram, "good", 0},
      {"good-link/..", root, V::NotProgram, "", 0},
      // What is the stranger's is trusted by the stranger; a program of root's only for its others' bits.
      {"theirs/prog", stranger, V::Trusted, "good/prog", 0},
      {"their-file/prog", stranger, V::Trusted, "their-file/prog", 0},
      {"sticky-ours/strangers/prog", stranger, V::Trusted, "sticky-ours/strangers/prog", 0},
      {"plain/prog", stranger, V::NotProgram, "plain/prog", 0},
  };
  const auto check = [&](const Case& c, rt::search::TrustCache* cache) {
    SCOPED_TRACE(c.path + (c.who.uid == 0 ? " as root" : " as the stranger") + (cache ? ", cached" : ""));
    const rt::search::PathTrust got = rt::search::trustedPath(c.path, c.who, cache);
    EXPECT_EQ(got.verdict, c.verdict);
    EXPECT_EQ(got.at, c.at.empty() ? t_.string() : (t_ / c.at).string());
    EXPECT_EQ(got.error, c.error);
    EXPECT_EQ(got.othersCanChange(), c.verdict == V::OwnedByOther || c.verdict == V::WritableByOthers);
  };
  for (const Case& c : cases) check(c, nullptr);
  // A cache kept over many paths gives each the verdict it has alone, whatever came before:
  // the cases once in turn, then again the other way round over what the first pass kept.
  rt::search::TrustCache forRoot, forStranger;
  for (bool reversed : {false, true}) {
    for (std::size_t i = 0; i < cases.size(); ++i) {
      const Case& c = cases[reversed ? cases.size() - 1 - i : i];
      check(c, c.who.uid == 0 ? &forRoot : &forStranger);
    }
  }
}

// The finder keeps only the hits the rule passes: the links are listed by their own paths.
TEST_F(TrustTree, FinderListsOnlyProgramsNobodyElseCouldChange) {
  ASSERT_TRUE(rt::findFiles(t_.string(), "PROG", "CFIND.TXT"));
  const std::string t = t_.string();
  EXPECT_EQ(lines(dir_.read("CFIND.TXT")),
            (std::vector<std::string>{t + "/good-abs/prog", t + "/good-link/prog", t + "/good/prog",
                                      t + "/sticky-ours/prog", t + "/sticky-ours/roots/prog"}));
}

// Where the start would find a bare name: the first folder of PATH where it would run.
TEST(SearchRules, ProgramOnPathAsTheStartWouldFindIt) {
  ScratchDir dir;
  const fs::path d = fs::canonical(dir.path());
  fs::create_directories(d / "dir-of-that-name" / "tool");
  for (const char* p : {"no-x/tool", "runs/tool", "runs-too/tool", "tool"}) touch(d / p);
  fs::permissions(d / "no-x" / "tool", fs::perms::owner_read | fs::perms::owner_write);
  for (const char* p : {"runs/tool", "runs-too/tool", "tool"}) fs::permissions(d / p, kClosed);
  const std::string one = (d / "dir-of-that-name").string(), two = (d / "no-x").string(),
                    three = (d / "runs").string(), four = (d / "runs-too").string();
  struct Case {
    std::string name;
    std::optional<std::string> path;  // PATH, or none at all
    std::string found;
    int error;
  };
  const std::vector<Case> cases = {
      {"tool", one + ":" + two + ":" + three + ":" + four, three + "/tool", 0},
      {"tool", (d / "missing").string() + ":" + four + ":" + three, four + "/tool", 0},
      {"tool", one + ":" + two, "", EACCES},
      {"tool", (d / "missing").string(), "", ENOENT},
      {"tool", one + "::" + four, "./tool", 0},  // an empty entry is the current folder
      {"tool", "runs", "runs/tool", 0},          // a relative one is taken from it
      {"no-x/tool", three, "no-x/tool", 0},      // with a '/', no lookup
      {"", three, "", ENOENT},
      {"sh", std::nullopt, "/bin/sh", 0},  // no PATH: the C library's own
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " on " + c.path.value_or("no PATH"));
    const rt::search::FoundProgram got = rt::search::programOnPath(c.name, c.path ? c.path->c_str() : nullptr);
    EXPECT_EQ(got.path, c.found);
    EXPECT_EQ(got.error, c.error);
  }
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
  }
}

// The threads of this process now.
std::size_t tasks() {
  std::size_t n = 0;
  std::error_code ec;
  for (fs::directory_iterator it("/proc/self/task", ec), end; !ec && it != end; it.increment(ec)) ++n;
  return n;
}

// The most threads of the walk alive at once while `walk` runs, as a second thread sees them.
template <class F>
std::size_t walkingThreads(F walk) {
  const std::size_t before = tasks();
  std::atomic<bool> done{false};
  std::atomic<std::size_t> most{0};
  std::thread watcher([&] {
    while (!done) most = std::max(most.load(), tasks());
  });
  walk();
  done = true;
  watcher.join();
  // The watcher is not of the walk, but the calling thread walks beside the workers: the
  // threads alive beyond those before, less the watcher, plus the caller.
  return most > before ? most - before : 0;
}

// A tree wide and deep enough that the pool's threads take directories from one another: every
// run lists every hit once and counts every entry once, with one CPU, two or all of them. The
// pool is two threads for each CPU the process may use, and they do walk side by side.
TEST(SearchPool, EveryDirectoryOnceWhateverThePoolSize) {
  ScratchDir dir;
  const fs::path root = dir.path() / "tree";
  constexpr int kFanOut = 5, kDepth = 4;
  std::vector<std::string> expected;
  std::size_t entries = 0;
  std::vector<fs::path> level = {root};
  for (int depth = 0; depth <= kDepth; ++depth) {
    std::vector<fs::path> next;
    for (const fs::path& d : level) {
      touch(d / "other");
      ++entries;
      if (depth == kDepth) {
        program(d / "firefox");
        expected.push_back((d / "firefox").string());
        ++entries;
        continue;
      }
      for (int i = 0; i < kFanOut; ++i) next.push_back(d / ("d" + std::to_string(i)));
    }
    entries += next.size();
    level = std::move(next);
  }
  std::sort(expected.begin(), expected.end());
  ASSERT_EQ(expected.size(), 625u);

  cpu_set_t all;
  CPU_ZERO(&all);
  ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
  struct Restore {
    const cpu_set_t& mask;
    ~Restore() { ::sched_setaffinity(0, sizeof mask, &mask); }
  } restore{all};
  std::vector<int> cpus;
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &all)) cpus.push_back(c);
  for (const std::size_t use : {std::size_t{1}, std::min<std::size_t>(2, cpus.size()), cpus.size()}) {
    SCOPED_TRACE(std::to_string(use) + " CPUs");
    cpu_set_t some;
    CPU_ZERO(&some);
    for (std::size_t i = 0; i < use; ++i) CPU_SET(cpus[i], &some);
    ASSERT_EQ(::sched_setaffinity(0, sizeof some, &some), 0);
    std::size_t sideBySide = 0;
    // A few runs check the listing; more, only while the watcher has not yet caught two
    // threads walking at once (it samples, so one short run may slip past it).
    for (int run = 0; run < 5 || (sideBySide < 2 && run < 100); ++run) {
      rt::SearchStats stats;
      bool listed = false;
      sideBySide = std::max(sideBySide, walkingThreads([&] {
                              listed = rt::findFiles(root.string(), "FireFox", "CFIND.TXT", &stats);
                            }));
      ASSERT_TRUE(listed);
      EXPECT_EQ(stats.threads, static_cast<int>(std::min<std::size_t>(2 * use, 64)));
      EXPECT_EQ(stats.entriesVisited, entries) << "run " << run;
      ASSERT_EQ(lines(dir.read("CFIND.TXT")), expected) << "run " << run;
    }
    EXPECT_GE(sideBySide, 2u) << "the walk never had two of its threads alive at once";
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

// Puts in a thread starter for the test's length; the usual one comes back after.
class StarterInPlace {
 public:
  explicit StarterInPlace(rt::ThreadStarter starter) : previous_(rt::replaceThreadStarter(std::move(starter))) {}
  ~StarterInPlace() { rt::replaceThreadStarter(std::move(previous_)); }

 private:
  rt::ThreadStarter previous_;
};

// A starter that starts `allowed` threads and then fails as a system out of threads does,
// noting in each thread it started whether every signal was blocked there.
struct RationedStarter {
  int allowed;
  std::atomic<int> started{0};
  std::atomic<int> unblocked{0};

  rt::ThreadStarter starter() {
    return [this](std::function<void(std::stop_token)> body) {
      if (started >= allowed) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      ++started;
      return std::jthread([this, body = std::move(body)](std::stop_token stop) {
        sigset_t mask;
        pthread_sigmask(SIG_SETMASK, nullptr, &mask);
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGCHLD, SIGWINCH, SIGTSTP})
          if (!sigismember(&mask, sig)) ++unblocked;
        body(stop);
      });
    };
  }
};

TEST_F(SearchTree, ThreadsRefusedMakeTheHitsNoFewer) {
  // Deep enough that the caller alone has to go through every directory the pool would share.
  for (int i = 0; i < 40; ++i) program(root_ / ("d" + std::to_string(i)) / "x" / "y" / (i % 7 ? "other" : "FireFox"));
  std::vector<std::string> want = expected();
  for (int i = 0; i < 40; i += 7) want.push_back(root_.string() + "/d" + std::to_string(i) + "/x/y/FireFox");
  std::sort(want.begin(), want.end(), [](const std::string& a, const std::string& b) { return rt::search::listingBefore(a, b); });

  sigset_t before;
  pthread_sigmask(SIG_SETMASK, nullptr, &before);
  for (int allowed : {0, 1, 3}) {
    SCOPED_TRACE(allowed);
    RationedStarter rationed{allowed};
    const StarterInPlace inPlace(rationed.starter());
    rt::SearchStats stats;
    ASSERT_TRUE(rt::findFiles(root_.string(), "firefox", "CFIND.TXT", &stats));
    EXPECT_EQ(lines(dir_.read("CFIND.TXT")), want);
    EXPECT_EQ(stats.entriesVisited, 19u + 40 * 4);
    EXPECT_EQ(stats.threads, 1 + allowed);  // the caller and the workers it could start
    EXPECT_EQ(rationed.started, allowed);
    EXPECT_EQ(rationed.unblocked, 0) << "a worker took signals meant for the main thread";
  }
  // The caller's own mask is as it was.
  sigset_t after;
  pthread_sigmask(SIG_SETMASK, nullptr, &after);
  for (int sig = 1; sig < NSIG; ++sig) EXPECT_EQ(sigismember(&before, sig), sigismember(&after, sig)) << sig;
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
