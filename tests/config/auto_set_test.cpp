// The program finder: its screen, the searches over a fake drive, and the system file it writes.
#include <grp.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "config/finder_names.h"
#include "config/procedures.h"
#include "data/state.h"
#include "pages/procedures.h"
#include "runtime/interpreter.h"
#include "runtime/keys.h"
#include "runtime/script_terminal.h"
#include "screen/screen.h"
#include "shell/runner.h"
#include "tests/support/disk_full.h"
#include "tests/support/fake_programs.h"
#include "tests/support/harness.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Program;
using testing_support::ScratchDir;

const std::string kBar = "║";

// One screen row inside the frame: "║", blanks with the texts at their columns, "║".
std::string frameRow(const std::vector<std::pair<int, std::string>>& texts = {}) {
  std::string inside(78, ' ');
  for (const auto& [col, text] : texts) inside.replace(static_cast<std::size_t>(col - 2), text.size(), text);
  return kBar + inside + kBar;
}
// A result line as it shows on row 20 to 23: over the frame's right side when it is long.
std::string resultRow(const std::string& path) {
  const std::string text = "Found --> " + path;
  return text.size() <= 78 ? frameRow({{2, text}}) : kBar + text.substr(0, 79);
}
std::string ruleRow(const char* left, const char* right) {
  std::string r = left;
  for (int i = 0; i < 78; ++i) r += "═";
  return r + right;
}

// Keeps rows 20 to 23 of every picture presented, to see when each result line appeared.
class RecordingTerminal : public rt::ScriptTerminal {
 public:
  void present(const rt::CellBuffer& cells, const rt::Cursor& cursor) override {
    ScriptTerminal::present(cells, cursor);
    std::vector<bool> shown;
    for (int r = 20; r <= 23; ++r) shown.push_back(row(r).find("Found --> ") != std::string::npos);
    if (results.empty() || results.back() != shown) results.push_back(shown);
  }
  std::vector<std::vector<bool>> results;
};

constexpr fs::perms kProgramMode = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec;

void writeFile(const fs::path& p, const std::string& bytes,
               fs::perms mode = fs::perms::owner_read | fs::perms::owner_write) {
  testing_support::makeClosedFolders(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
  fs::permissions(p, mode);
}

// A program the finder takes: mode 0755 in folders of mode 0755, whatever the umask.
void writeProgram(const fs::path& p) {
  writeFile(p, "#!/bin/sh\n", kProgramMode);
  fs::permissions(p.parent_path(), kProgramMode);
}

// PATH as a test sets it, put back when the test ends.
class PathVariable {
 public:
  explicit PathVariable(const std::string& value) {
    const char* old = std::getenv("PATH");
    if (old) saved_ = old;
    had_ = old != nullptr;
    ::setenv("PATH", value.c_str(), 1);
  }
  ~PathVariable() {
    if (had_)
      ::setenv("PATH", saved_.c_str(), 1);
    else
      ::unsetenv("PATH");
  }

 private:
  std::string saved_;
  bool had_ = false;
};

// Runs `body` in a child process; its result is the child's exit status (0: it returned true).
int inChild(const std::function<bool()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(body() ? 0 : 1);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

SystemRecord recordOf(const std::string& working, const std::string& b1, const std::string& b2, const std::string& b3,
                      const std::string& viewer) {
  SystemRecord r;
  r.CWORKING = working;
  r.CBROWSER = b1;
  r.CBROWSER2 = b2;
  r.CBROWSER3 = b3;
  r.CVIEWER = viewer;
  return r;
}

class AutoSet : public ::testing::Test {
 protected:
  void SetUp() override {
    rt::setTerminal(&term_);
    drive_ = fs::current_path() / "drive";
    working_ = fs::current_path().string() + "/";
    // The first browser is a fake the launch test may start: it logs its arguments.
    browser_ = (drive_ / "usr" / "bin" / "xdg-open").string();
    testing_support::writeFakeProgram(browser_, drive_ / "launches.log");
    terminalBrowser_ = (drive_ / "opt" / "lynx" / "bin" / "Lynx").string();
    writeProgram(terminalBrowser_);
    // Two matches: the first in the listing's order is taken.
    viewer_ = (drive_ / "usr" / "bin" / "less").string();
    writeProgram(viewer_);
    writeProgram(drive_ / "usr" / "local" / "bin" / "LESS");
    // No firefox anywhere. Links that loop must not hang the walk.
    fs::create_symlink(".", drive_ / "loop");
    fs::create_symlink("..", drive_ / "usr" / "local" / "bin" / "up");
    shell::setSearchRoot(drive_.string());
  }
  void TearDown() override { shell::setSearchRoot("/"); }

  void openSystemFile(const SystemRecord* with = nullptr) {
    ASSERT_TRUE(CSYS.create()) << CSYS.errorText();
    if (with) {
      CSY = *with;
      ASSERT_TRUE(CSYS.add()) << CSYS.errorText();
    }
  }
  // Record 1 as the file holds it, read through a connection of its own after the buffer's
  // file is closed.
  static SystemRecord stored() {
    SystemRecord r;
    SystemFile file(systemFileKind(), r);
    const bool wasOpen = CSYS.isOpen();
    if (wasOpen) CSYS.close();
    EXPECT_TRUE(file.open()) << file.errorText();
    EXPECT_TRUE(file.fetch(1)) << file.errorText();
    EXPECT_FALSE(file.fetch(2));
    file.close();
    if (wasOpen) CSYS.open();
    return r;
  }
  Program::Outcome run() { return program_.run(AUTO_SET); }
  // What a replacement of CSYS.DAT left beside it: its temporary or that one's journal.
  std::vector<std::string> replacementsLeft() const {
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir_.path())) {
      const std::string name = e.path().filename().string();
      if (name.starts_with("CSYS.DAT.")) left.push_back(name);
    }
    return left;
  }

  ScratchDir dir_;
  Program program_;
  RecordingTerminal term_;
  fs::path drive_;
  std::string working_, browser_, terminalBrowser_, viewer_;
};

TEST_F(AutoSet, MainWindowAsLaidOut) {
  std::vector<std::string> rows;
  term_.snapshot([&](const rt::ScriptTerminal& t) {
    for (int r = 1; r <= 25; ++r) rows.push_back(t.row(r));
    const std::vector<std::tuple<int, int, int>> colours = {
        {1, 1, 0x4F},  {2, 5, 0x4F},  {8, 4, 0x4F},  {4, 1, 0x4F},  {4, 2, 0x0F},  {5, 40, 0x0F}, {6, 29, 0x0F},
        {6, 80, 0x0F}, {7, 80, 0x4F}, {24, 1, 0x4F}, {24, 2, 0x0F}, {24, 79, 0x0F}, {24, 80, 0x4F},
        {17, 14, 0x4F}, {17, 15, 0x3F}, {17, 67, 0x3F}, {17, 68, 0x4F}, {25, 40, 0x4F},
    };
    for (const auto& [r, c, a] : colours) EXPECT_EQ(t.attr(r, c), a) << "row " << r << " col " << c;
  });
  term_.key(key::kEsc).key(key::kEnter);
  ASSERT_EQ(run(), Program::Outcome::Returned);

  const std::vector<std::string> expected = {
      ruleRow("╔", "╗"),
      frameRow({{5, "Corvik"}, {28, "Find and Configure Programs"}}),
      ruleRow("╠", "╣"),
      frameRow({{21, "For Auto Update of fields in System File"}}),
      frameRow(),
      frameRow({{29, "Enter Each item To Update"}}),
      frameRow(),
      frameRow({{4, "Enter Browser 1"}, {30, ":"}, {35, "xdg-open"}}),
      frameRow(),
      frameRow({{4, "Enter Browser 2"}, {30, ":"}, {35, "firefox"}}),
      frameRow(),
      frameRow({{4, "Enter Browser 3"}, {30, ":"}, {35, "lynx"}}),
      frameRow(),
      frameRow({{4, "Enter Viewer"}, {30, ":"}, {35, "less"}}),
      frameRow(),
      ruleRow("╠", "╣"),
      frameRow({{15, "This Routine must be run or the program will not work"}}),
      frameRow(),
      ruleRow("╠", "╣"),
      frameRow(), frameRow(), frameRow(), frameRow(), frameRow(),
      ruleRow("╚", "╝"),
  };
  EXPECT_EQ(rows, expected);
}

TEST_F(AutoSet, DefaultsSearchedInOrderAndWritten) {
  openSystemFile();
  const SystemRecord old = recordOf("/old/", "/old/b1", "/old/b2", "/old/b3", "/old/v");
  CSY = old;
  ASSERT_TRUE(CSYS.add());
  std::vector<std::string> rows;
  term_.keys({key::kEnter, key::kEnter, key::kEnter, key::kEnter}).snapshot([&](const rt::ScriptTerminal& t) {
    for (int r = 18; r <= 24; ++r) rows.push_back(t.row(r));
    EXPECT_EQ(t.attr(18, 17), 0x9F);  // the progress window blinks
    EXPECT_EQ(t.attr(18, 65), 0x9F);
  });
  term_.key('x');
  ASSERT_EQ(run(), Program::Outcome::Returned);
  EXPECT_EQ(scr::openScreens(), 0);

  ASSERT_EQ(rows.size(), 7u);
  EXPECT_EQ(rows[0], frameRow({{17, "This will take a while" + std::string(15, '.') + " Processing"}}));
  EXPECT_EQ(rows[2], resultRow(browser_));
  EXPECT_EQ(rows[3], resultRow(""));  // firefox is not on the drive
  EXPECT_EQ(rows[4], resultRow(terminalBrowser_));
  EXPECT_EQ(rows[5], resultRow(viewer_));
  EXPECT_EQ(rows[6], frameRow({{10, scr::centred("I am Finished Press Any Key", 60)}}));

  // Each result line appeared on the screen by itself, in slot order, before the next search.
  EXPECT_EQ(term_.results, (std::vector<std::vector<bool>>{{false, false, false, false},
                                                     {true, false, false, false},
                                                     {true, true, false, false},
                                                     {true, true, true, false},
                                                     {true, true, true, true}}));

  const SystemRecord expected = recordOf(working_, browser_, "", terminalBrowser_, viewer_);
  EXPECT_EQ(CSY, expected);
  EXPECT_EQ(stored(), expected);  // the one record, the previous one replaced
  EXPECT_FALSE(dir_.exists("CSYS.NEW"));
  EXPECT_EQ(dir_.read("CFIND.TXT"), viewer_ + "\r\n" + (drive_ / "usr/local/bin/LESS").string() + "\r\n");
}

TEST_F(AutoSet, SecondRunStartsFromDefaultsAndBlankSlotIsSkipped) {
  openSystemFile();
  // First run: the first slot looks for a program whose name is longer than 8.3.
  const std::string chrome = (drive_ / "usr" / "bin" / "google-chrome-stable").string();
  writeProgram(chrome);
  term_.key(key::kCtrlEnd).type("Google-Chrome-Stable").keys({key::kEnter, key::kEnter, key::kEnter, key::kEnter, 'x'});
  ASSERT_EQ(run(), Program::Outcome::Returned);
  EXPECT_EQ(CSY, recordOf(working_, chrome, "", terminalBrowser_, viewer_));

  // Second run: the third name blanked.
  std::string row22, row23;
  term_.results.clear();
  term_.keys({key::kEnter, key::kEnter, key::kCtrlHome, key::kEnter, key::kEnter});
  term_.snapshot([&](const rt::ScriptTerminal& t) {
    row22 = t.row(22);
    row23 = t.row(23);
  });
  term_.key('x');
  ASSERT_EQ(run(), Program::Outcome::Returned);
  EXPECT_EQ(row22, frameRow());  // no search, no result line
  EXPECT_EQ(row23, resultRow(viewer_));
  EXPECT_EQ(CSY, recordOf(working_, browser_, "", "", viewer_));
  EXPECT_EQ(stored(), CSY);
  for (const auto& r : term_.results) EXPECT_FALSE(r[2]);
}

TEST_F(AutoSet, EscInTheLastFieldWritesNothing) {
  const SystemRecord old = recordOf("/old/", "/old/b1", "", "", "/old/v");
  openSystemFile(&old);
  std::string message;
  term_.keys({key::kEnter, key::kEnter, key::kEnter, key::kEsc}).snapshot([&](const rt::ScriptTerminal& t) {
    message = t.picture();
  });
  term_.key(key::kEnter);
  ASSERT_EQ(run(), Program::Outcome::Returned);
  EXPECT_NE(message.find("You Must Complete This ...Rerun"), std::string::npos) << message;
  EXPECT_EQ(scr::openScreens(), 0);
  EXPECT_FALSE(dir_.exists("CFIND.TXT"));  // nothing was searched
  EXPECT_EQ(CSY, old);
  EXPECT_EQ(stored(), old);
}

// A name field takes as many characters as its help says, and a program of so long a name
// is found by all of them.
TEST_F(AutoSet, NameFieldsTakeWhatTheirHelpSays) {
  const char* saved = std::getenv("CORVIK_HELP");
  const std::string savedHelp = saved ? saved : "";
  setenv("CORVIK_HELP", (testing_support::sourceDir() / "help" / "CORVIK10.AST").c_str(), 1);
  openSystemFile();
  const std::string name = "a-browser-whose-name-takes-the-whole-field-45";
  ASSERT_EQ(name.size(), 45u);
  writeProgram(drive_ / "usr" / "bin" / name);
  writeProgram(drive_ / "usr" / "bin" / name.substr(0, 12));  // what a 12-character field would find
  std::string help, found;
  term_.key(key::kF1).capture(&help).key(key::kEsc).key(key::kCtrlHome).type(name);
  term_.keys({key::kEnter, key::kEnter, key::kEnter, key::kEnter}).snapshot([&](const rt::ScriptTerminal& t) {
    found = t.row(20);
  });
  term_.key('x');
  ASSERT_EQ(run(), Program::Outcome::Returned);
  if (saved) setenv("CORVIK_HELP", savedHelp.c_str(), 1);
  else unsetenv("CORVIK_HELP");
  EXPECT_NE(help.find("FIND AND CONFIGURE PROGRAMS"), std::string::npos) << help;
  EXPECT_NE(help.find("up to 45 characters"), std::string::npos) << help;
  EXPECT_EQ(found, resultRow((drive_ / "usr" / "bin" / name).string()));
}

// Every planted "less" sorts before the real ones and would be taken if it counted; the real
// ones come in PATH's order, reached through a link as /bin is on a merged-/usr system.
TEST_F(AutoSet, TakesOnlyProgramsNobodyPlantedPathFoldersFirst) {
  openSystemFile();
  const fs::path d = drive_;
  writeFile(d / "aa" / "LESS", "#!/bin/sh\n", fs::perms::owner_read | fs::perms::owner_write);  // cannot run
  writeProgram(d / "ab" / "less");
  fs::permissions(d / "ab" / "less", fs::perms::group_write, fs::perm_options::add);
  // Only root can give a file away; elsewhere this one case is left out.
  const bool root = ::geteuid() == 0;
  if (root) {
    writeProgram(d / "ac" / "Less");
    ASSERT_EQ(::chown((d / "ac" / "Less").c_str(), 65534, 65534), 0);  // nobody's
  }
  writeProgram(d / "ad" / "less");
  fs::permissions(d / "ad", fs::perms::all);  // anyone may put another file in its place
  writeProgram(d / "ah" / "less");
  fs::permissions(d / "ah", fs::perms::group_write, fs::perm_options::add);
  // Links: to a program in a folder anyone may write, to one that cannot run, to a good one.
  fs::create_directories(d / "ae");
  fs::create_symlink("../ad/less", d / "ae" / "less");
  fs::create_directories(d / "af");
  fs::create_symlink("../aa/LESS", d / "af" / "less");
  const fs::path real = d / "opt" / "less-590" / "less";
  writeProgram(real);
  fs::create_directories(d / "ag");
  fs::create_symlink("../opt/less-590/less", d / "ag" / "less");
  if (root) {
    // A good link, in a folder whose owner may point it elsewhere at any time.
    fs::create_directories(d / "ai");
    fs::create_symlink("../opt/less-590/less", d / "ai" / "less");
    ASSERT_EQ(::chown((d / "ai").c_str(), 54321, 54321), 0);
  }
  // The fixture's own: usr/bin/less and usr/local/bin/LESS.
  fs::create_symlink("usr/bin", d / "bin");
  const PathVariable path((d / "usr" / "local" / "bin").string() + ":relative:" + (d / "no-such").string() + "::" +
                          (d / "bin").string());

  std::string row23;
  term_.keys({key::kEnter, key::kEnter, key::kEnter, key::kEnter}).snapshot([&](const rt::ScriptTerminal& t) {
    row23 = t.row(23);
  });
  term_.key('x');
  ASSERT_EQ(run(), Program::Outcome::Returned);
  const std::string first = (d / "usr" / "local" / "bin" / "LESS").string();
  EXPECT_EQ(row23, resultRow(first));
  EXPECT_EQ(CSY.CVIEWER.clip(), first);
  EXPECT_EQ(dir_.read("CFIND.TXT"), first + "\r\n" + viewer_ + "\r\n" + (d / "ag" / "less").string() + "\r\n" +
                                        real.string() + "\r\n");
  if (!root) std::cerr << "not root: no file or folder owned by another user was planted\n";
}

// The project ships nothing a default name would find, so a search from a clone of it never
// takes one of its own files.
TEST(FinderDefaults, FindNothingInTheProjectsOwnTree) {
  ScratchDir dir;
  const fs::path source = testing_support::sourceDir();
  for (const char* name : kFinderDefaultNames) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(rt::findFiles(source.string(), name, "CFIND.TXT"));
    EXPECT_EQ(dir.read("CFIND.TXT"), "");
  }
  // Nor a file that only the search's checks keep out: no entry bears such a name at all.
  const auto folded = [](std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  };
  std::size_t entries = 0;
  for (const auto& e : fs::recursive_directory_iterator(source, fs::directory_options::skip_permission_denied)) {
    ++entries;
    for (const char* name : kFinderDefaultNames)
      EXPECT_NE(folded(e.path().filename().string()), name) << e.path();
  }
  EXPECT_GT(entries, 100u);
}

TEST_F(AutoSet, LongPathIsStoredCutTo78) {
  openSystemFile();
  const std::string deep = (drive_ / std::string(70, 'd') / "lynx").string();
  writeProgram(deep);
  fs::remove(terminalBrowser_);
  std::string row22;
  term_.keys({key::kEnter, key::kEnter, key::kEnter, key::kEnter}).snapshot([&](const rt::ScriptTerminal& t) {
    row22 = t.row(22);
  });
  term_.key('x');
  ASSERT_EQ(run(), Program::Outcome::Returned);
  ASSERT_GT(deep.size(), 78u);
  EXPECT_EQ(CSY.CBROWSER3.clip(), deep.substr(0, 78));
  EXPECT_EQ(stored().CBROWSER3.clip(), deep.substr(0, 78));
  // The result line shows the path as found, as far as the screen goes.
  EXPECT_EQ(row22, resultRow(deep));
}

TEST_F(AutoSet, FailedCreateKeepsThePreviousRecord) {
  const SystemRecord old = recordOf("/old/", "/old/b1", "", "", "/old/v");
  openSystemFile(&old);
  std::string message;
  term_.keys({key::kEnter, key::kEnter, key::kEnter, key::kEnter}).snapshot([&](const rt::ScriptTerminal& t) {
    message = t.picture();
  });
  term_.key(key::kEnter);
  Program::Outcome outcome;
  {
    // The new file cannot be made where it is built: not one of its writes goes through.
    testing_support::DiskFull full(0);
    outcome = run();
  }
  ASSERT_EQ(outcome, Program::Outcome::Returned);
  EXPECT_NE(message.find("Cant Create System File"), std::string::npos) << message;
  EXPECT_EQ(message.find("I am Finished"), std::string::npos);
  EXPECT_EQ(CSY, old);
  EXPECT_TRUE(CSYS.isOpen());
  EXPECT_EQ(stored(), old);
  EXPECT_EQ(replacementsLeft(), std::vector<std::string>{});
}

// Whichever write fails on a full disk, the previous record stays until the new one is whole.
TEST_F(AutoSet, FullDiskKeepsThePreviousRecord) {
  const SystemRecord old = recordOf("/old/", "/old/b1", "", "", "/old/v");
  std::set<std::string> messages;
  bool finished = false;
  for (long writes = 0; writes < 100 && !finished; ++writes) {
    SCOPED_TRACE("writes allowed: " + std::to_string(writes));
    openSystemFile(&old);
    std::string picture;
    term_.keys({key::kEnter, key::kEnter, key::kEnter, key::kEnter}).capture(&picture).key(key::kEnter);
    Program::Outcome outcome;
    {
      testing_support::DiskFull full(writes);
      outcome = run();
    }
    ASSERT_EQ(outcome, Program::Outcome::Returned);
    finished = picture.find("I am Finished Press Any Key") != std::string::npos;
    if (finished) {
      EXPECT_EQ(stored(), recordOf(working_, browser_, "", terminalBrowser_, viewer_));
      break;
    }
    for (const char* m : {"Cant Create System File", "Cant Add System File", "Cant Close System File"})
      if (picture.find(m) != std::string::npos) messages.insert(m);
    EXPECT_EQ(CSY, old);
    EXPECT_TRUE(CSYS.isOpen());
    EXPECT_EQ(stored(), old);
    EXPECT_EQ(replacementsLeft(), std::vector<std::string>{});
  }
  EXPECT_TRUE(finished);
  EXPECT_EQ(messages, (std::set<std::string>{"Cant Create System File", "Cant Add System File"}));
}

TEST_F(AutoSet, LaunchersAndSettingsSeeTheNewPathsAtOnce) {
  openSystemFile();
  term_.keys({key::kEnter, key::kEnter, key::kEnter, key::kEnter, 'x'});
  ASSERT_EQ(run(), Program::Outcome::Returned);

  std::string settings;
  term_.capture(&settings).key(key::kEsc);
  ASSERT_EQ(program_.run(MANUAL_SYS), Program::Outcome::Returned);
  EXPECT_NE(settings.find(working_), std::string::npos) << settings;
  EXPECT_NE(settings.find(browser_), std::string::npos) << settings;
  EXPECT_NE(settings.find(viewer_), std::string::npos) << settings;

  CRV.FILENAME = "PAGE.HTM";
  writeFile(fs::current_path() / "PAGE.HTM", "a page Alt-C made\r\n");
  term_.key('x');
  ASSERT_EQ(program_.run(RUN_BROWSER), Program::Outcome::Returned);
  EXPECT_EQ(testing_support::readFile(drive_ / "launches.log"), browser_ + " [" + working_ + "PAGE.HTM]\n");
}

TEST_F(AutoSet, MatchInUnreadableDirectoryIsSkipped) {
  // Root reads any directory, so the run gives up root first.
  const std::string hidden = (drive_ / "Archive" / "xdg-open").string();  // listed first if read
  writeProgram(hidden);
  fs::permissions(drive_ / "Archive", fs::perms::none);
  fs::permissions(dir_.path(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  fs::create_directory("work");
  fs::permissions("work", fs::perms::all);
  const int status = inChild([&] {
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
                             ::setresuid(65534, 65534, 65534) != 0))
      return false;
    if (::chdir("work") != 0 || !CSYS.create()) return false;
    term_.keys({key::kEnter, key::kEnter, key::kEnter, key::kEnter});
    bool finished = false;
    term_.snapshot([&](const rt::ScriptTerminal& t) {
      finished = t.row(24).find("I am Finished") != std::string::npos;
    });
    term_.key('x');
    return run() == Program::Outcome::Returned && finished && CSY.CBROWSER.clip() == browser_;
  });
  fs::permissions(drive_ / "Archive", fs::perms::owner_all);
  EXPECT_EQ(status, 0);
}

TEST_F(AutoSet, WorkingDirectoryAtTheRootGetsItsSeparator) {
  // The scratch directory becomes the root in a child, so nothing is written to the real one.
  const int status = inChild([&] {
    if (::chroot(dir_.path().c_str()) != 0 || ::chdir("/") != 0) return false;
    shell::setSearchRoot("/drive");
    if (!CSYS.create()) return false;
    term_.keys({key::kEnter, key::kEnter, key::kEnter, key::kEnter, 'x'});
    return run() == Program::Outcome::Returned && CSY.CWORKING.clip() == "//" &&
           CSY.CBROWSER.clip() == "/drive/usr/bin/xdg-open";
  });
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(dir_.exists("CSYS.DAT"));
}

}  // namespace
