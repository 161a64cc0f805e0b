// The commands for scripts, through the real executable: standard input from /dev/null, no
// terminal, started in a folder of its own so that only -C leads it to the record files.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "app/scheme_lookup.h"
#include "build_settings.h"
#include "data/state.h"
#include "tests/support/harness.h"

namespace {

namespace fs = std::filesystem;
using testing_support::readFile;

struct Ran {
  int status = -1;
  std::string out, err;
};

// A scratch folder outside the one the test works in.
class Folder {
 public:
  Folder() {
    std::string tmpl = (fs::temp_directory_path() / "corvik-cli-XXXXXX").string();
    path_ = ::mkdtemp(tmpl.data());
  }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(path_)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

 private:
  fs::path path_;
};

// Runs the program with these arguments from `cwd`, standard input from /dev/null. A file
// size limit makes every write past it fail as a full disk does (SIGXFSZ ignored, so the
// write returns the error instead of ending the program).
Ran corvik(const std::vector<std::string>& args, const fs::path& cwd, long fileSizeLimit = 0) {
  Folder capture;
  const std::string outPath = (capture.path() / "out").string(), errPath = (capture.path() / "err").string();
  std::vector<std::string> all{CORVIK_BINARY};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string dir = cwd.string();

  const pid_t pid = ::fork();
  if (pid == 0) {
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 ||
        ::chdir(dir.c_str()) != 0)
      ::_exit(126);
    if (fileSizeLimit > 0) {
      const rlimit limit{static_cast<rlim_t>(fileSizeLimit), static_cast<rlim_t>(fileSizeLimit)};
      ::signal(SIGXFSZ, SIG_IGN);
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  Ran ran;
  int status = 0;
  if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) ran.status = WEXITSTATUS(status);
  ran.out = readFile(outPath);
  ran.err = readFile(errPath);
  return ran;
}

SchemeRecord scheme(const std::string& description, const std::string& sw, const std::string& file) {
  SchemeRecord s;
  s.DESCRIPTION = description;
  s.SWITCH = sw;
  s.FILENAME = file;
  s.TITLE = "Pictures";
  s.ACROSS = 3;
  s.DOWN = 2;
  s.LINKS = "YES";
  s.PATH = "pics/";
  s.MASK = "*.PNG";
  return s;
}

// Stores a scheme in the open scheme file.
void add(const SchemeRecord& s) {
  CRV = s;
  CRVG.fetch(0);
  EXPECT_TRUE(CRVG.add()) << CRVG.errorText();
}

class CommandLine : public ::testing::Test {
 protected:
  CommandLine() {
    EXPECT_TRUE(CRVG.create()) << CRVG.errorText();
    // Stored out of key order; every list shows key order (letter case folded).
    SchemeRecord winter = scheme("Winter", "Create", "WINTER.HTM");
    winter.ACROSS = 2;
    winter.DOWN = 1;
    add(winter);
    SchemeRecord cafe = scheme("Caf\x82 pictures", "Create", "GALLERY.HTM");  // CP437 e acute
    cafe.TITLE = "Say \"cheese\" \\ smile";
    cafe.TEXT = "\x01red";
    cafe.BORDER = -2;
    cafe.WIDTH = 100;
    cafe.HEIGHT = 70000;
    cafe.URL = "http://example.org/";
    add(cafe);
    add(scheme("autumn", "NoCreate", "AUTUMN.HTM"));
    fs::create_directory("pics");
    for (const char* name : {"A.PNG", "B.PNG", "C.PNG", "D.PNG", "E.PNG"}) dir_.write(std::string("pics/") + name, "");
    state::reset();  // the files closed, as after a run of the program
  }

  // Runs in the scratch folder through -C, started from a folder of its own.
  Ran run(std::vector<std::string> args, long fileSizeLimit = 0) {
    args.insert(args.begin(), {"-C", dir_.path().string()});
    return corvik(args, elsewhere_.path(), fileSizeLimit);
  }
  std::vector<std::string> left() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir_.path())) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  testing_support::ScratchDir dir_;
  testing_support::Program program_;  // a clean state for the files made here
  Folder elsewhere_;
};

const std::vector<std::string> kFixtureFiles{"CRVG.DAT", "pics"};

// "10.0.0": three numbers with a dot between each two.
bool threeNumbers(std::string_view version) {
  int numbers = 0;
  bool inNumber = false;
  for (const char c : version) {
    if (c >= '0' && c <= '9') {
      numbers += inNumber ? 0 : 1;
      inNumber = true;
    } else if (c == '.' && inNumber) {
      inNumber = false;
    } else {
      return false;
    }
  }
  return inNumber && numbers == 3;
}

TEST(CommandLineUsage, HelpVersionAndUsageErrors) {
  Folder cwd;
  ASSERT_TRUE(threeNumbers(build::kVersion)) << build::kVersion;
  const std::string version = std::string("corvik ") + build::kVersion + "\n";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;  // exactly, or its start when it ends in "..."
    std::string err;  // contained; "" for none at all
  } cases[] = {
      {{"--help"}, 0, "Usage: corvik [-C DIR] COMMAND...", ""},
      {{"-h"}, 0, "Usage: corvik [-C DIR] COMMAND...", ""},
      {{"-C", "/nowhere", "--help"}, 0, "Usage: corvik...", ""},
      {{"--version"}, 0, version, ""},
      {{"-V"}, 0, version, ""},
      {{"--bogus"}, 2, "", "unknown option '--bogus'"},
      {{"-x"}, 2, "", "unknown option '-x'"},
      {{"frobnicate"}, 2, "", "unknown command 'frobnicate'"},
      {{"--version", "list"}, 2, "", "nothing may follow"},
      {{"-C"}, 2, "", "'-C' needs an argument"},
      {{"-C", "."}, 2, "", "needs a command"},
      {{"page"}, 2, "", "page takes one DESCRIPTION"},
      {{"page", "a", "b"}, 2, "", "page takes one DESCRIPTION"},
      {{"list", "extra"}, 2, "", "list takes no arguments"},
      {{"list", "--yaml"}, 2, "", "unknown option '--yaml'"},
      {{"list", "--json=1"}, 2, "", "'--json' takes no argument"},
      // A command's options may stand after its argument, and count the same there.
      {{"page", "a", "--thumbnails", "b"}, 2, "", "page takes one DESCRIPTION"},
      {{"page", "a", "--thumbnails=1"}, 2, "", "'--thumbnails' takes no argument"},
      {{"page", "a", "--json"}, 2, "", "unknown option '--json'"},
      {{"list", "--thumbnails"}, 2, "", "unknown option '--thumbnails'"},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    const Ran ran = corvik(c.args, cwd.path());
    EXPECT_EQ(ran.status, c.status) << shown;
    if (c.out.ends_with("...")) {
      EXPECT_EQ(ran.out.rfind(c.out.substr(0, c.out.size() - 3), 0), 0u) << shown << ran.out;
    } else {
      EXPECT_EQ(ran.out, c.out) << shown;
    }
    if (c.err.empty()) {
      EXPECT_EQ(ran.err, "") << shown;
    } else {
      EXPECT_NE(ran.err.find(c.err), std::string::npos) << shown << ran.err;
      // A usage error shows the usage, on standard error.
      EXPECT_NE(ran.err.find("Usage: corvik"), std::string::npos) << shown;
    }
  }
  EXPECT_TRUE(cwd.names().empty());
}

TEST(CommandLineLookup, EqualThenTheOnlyOneStartingWithIt) {
  const std::vector<std::string> d{"", "Autumn", "Winter", "Winter night", "Winter Sun", "Spring"};
  struct Case {
    std::string wanted;
    bool found;
    std::size_t index;
    std::vector<std::size_t> candidates;
  } cases[] = {
      {"winter  ", true, 2, {}},           // equal wins over the two that start with it
      {"WINTER N", true, 3, {}},           // the only one that starts with it
      {"aut", true, 1, {}},
      {"", true, 0, {}},                   // only the blank description
      {"   ", true, 0, {}},
      {"Win", false, 0, {2, 3, 4}},        // ambiguous: those starting with it, in key order
      {"Sprung", false, 0, {5, 1, 2}},     // nearest: Spring (1), Autumn (5), then ties in key order
                                           // without the blank one
  };
  for (const Case& c : cases) {
    const cli::Lookup l = cli::lookUp(d, c.wanted);
    EXPECT_EQ(l.found, c.found) << "'" << c.wanted << "'";
    if (c.found) EXPECT_EQ(l.index, c.index) << "'" << c.wanted << "'";
    else EXPECT_EQ(l.candidates, c.candidates) << "'" << c.wanted << "'";
  }
  EXPECT_TRUE(cli::lookUp(d, "Win").ambiguous);
  EXPECT_EQ(cli::lookUp(d, "Win").starting, 3u);
  EXPECT_TRUE(cli::lookUp({}, "x").candidates.empty());
  EXPECT_EQ(cli::editDistance("kitten", "SITTING"), 3u);
}

TEST_F(CommandLine, ListsDescriptionsAndPageNamesInKeyOrder) {
  const Ran ran = run({"list"});
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(ran.out, "autumn\tAUTUMN.HTM\nCaf\u00e9 pictures\tGALLERY.HTM\nWinter\tWINTER.HTM\n");
  EXPECT_EQ(ran.err, "");
  EXPECT_EQ(left(), kFixtureFiles);
}

TEST_F(CommandLine, ListsEveryFieldAsJson) {
  const Ran ran = run({"list", "--json"});
  EXPECT_EQ(ran.status, 0) << ran.err;
  const std::string plain =
      R"("TBGCOLOR": "", "TBCOLOR": "", )";
  auto object = [&](const std::string& d, const std::string& sw, const std::string& file, const std::string& title,
                    const std::string& text, int border, int width, long height, int across, int down,
                    const std::string& url) {
    return R"({"DESCRIPTION": ")" + d + R"(", "SWITCH": ")" + sw + R"(", "FILENAME": ")" + file +
           R"(", "TITLE": ")" + title + R"(", "BGCOLOR": "", "TEXT": ")" + text +
           R"(", "LINK": "", "ALINK": "", "VLINK": "", "BGIMAGE": "", "BORDER": )" + std::to_string(border) +
           R"(, "CELLPADDING": 0, "CELLSPACING": 0, )" + plain + R"("WIDTH": )" + std::to_string(width) +
           R"(, "HEIGHT": )" + std::to_string(height) + R"(, "ACROSS": )" + std::to_string(across) +
           R"(, "DOWN": )" + std::to_string(down) + R"(, "LINKS": "YES", "URL": ")" + url +
           R"(", "PATH": "pics/", "MASK": "*.PNG"})";
  };
  const std::string expected =
      "[\n  " + object("autumn", "NoCreate", "AUTUMN.HTM", "Pictures", "", 0, 0, 0, 3, 2, "") + ",\n  " +
      object("Caf\u00e9 pictures", "Create", "GALLERY.HTM", R"(Say \"cheese\" \\ smile)", R"(\u0001red)", -2, 100,
             70000, 3, 2, "http://example.org/") +
      ",\n  " + object("Winter", "Create", "WINTER.HTM", "Pictures", "", 0, 0, 0, 2, 1, "") + "\n]\n";
  EXPECT_EQ(ran.out, expected);
}

TEST_F(CommandLine, EmptySchemeFileListsNothing) {
  ASSERT_TRUE(CRVG.create());
  state::reset();
  EXPECT_EQ(run({"list"}).out, "");
  const Ran json = run({"list", "--json"});
  EXPECT_EQ(json.status, 0);
  EXPECT_EQ(json.out, "[]\n");
}

TEST_F(CommandLine, PageOfTheSchemeAskedForLeavesThePageAndTheListing) {
  // Letter case (a to z, as the key folds it), trailing blanks and UTF-8 on the command
  // line; the scheme's text is CP437.
  const Ran ran = run({"page", "CAF\u00e9 PICTURES  "});
  ASSERT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(ran.out, "GALLERY.HTM: 5 pictures\n");
  EXPECT_EQ(ran.err, "");
  const std::string page = dir_.read("GALLERY.HTM");
  EXPECT_EQ(page.rfind("<!DOCTYPE HTML PUBLIC", 0), 0u);
  EXPECT_NE(page.find(R"(<IMG SRC="http://example.org/pics/E.PNG" WIDTH=100 HEIGHT=70000 BORDER=0>)"),
            std::string::npos);
  EXPECT_TRUE(page.ends_with("</HTML>\r\n"));
  EXPECT_EQ(dir_.read("CIN.TXT"), "A.PNG\r\nB.PNG\r\nC.PNG\r\nD.PNG\r\nE.PNG\r\n");
  EXPECT_EQ(left(), (std::vector<std::string>{"CIN.TXT", "CRVG.DAT", "GALLERY.HTM", "pics"}));

  // The start of one description is enough; the page holds ACROSS x DOWN of the pictures
  // listed, and says so.
  const Ran winter = run({"page", "wi"});
  EXPECT_EQ(winter.status, 0) << winter.err;
  EXPECT_EQ(winter.out, "WINTER.HTM: 2 of 5 pictures\n");
}

TEST_F(CommandLine, SchemeThatIsNotThereIsNamedWithTheNearest) {
  const Ran ran = run({"page", "Wintre"});
  EXPECT_EQ(ran.status, 1);
  EXPECT_EQ(ran.out, "");
  EXPECT_NE(ran.err.find(R"(no scheme "Wintre"; the nearest: "Winter", "autumn", )"), std::string::npos) << ran.err;
  EXPECT_EQ(left(), kFixtureFiles);
}

TEST_F(CommandLine, NoCreateSchemeMakesNoPage) {
  dir_.write("AUTUMN.HTM", "old page\r\n");
  const Ran ran = run({"page", "autumn"});
  EXPECT_EQ(ran.status, 1);
  EXPECT_EQ(ran.out, "");
  EXPECT_NE(ran.err.find("Create Not Allowed"), std::string::npos) << ran.err;
  EXPECT_EQ(dir_.read("AUTUMN.HTM"), "old page\r\n");
  EXPECT_EQ(left(), (std::vector<std::string>{"AUTUMN.HTM", "CRVG.DAT", "pics"}));  // no listing either
}

TEST_F(CommandLine, RecordFilesInUseAreLeftAlone) {
  const std::string before = dir_.read("CRVG.DAT");
  ASSERT_TRUE(CRVG.open()) << CRVG.errorText();  // held as a running Corvik holds it
  for (const std::vector<std::string>& args : {std::vector<std::string>{"page", "Winter"}, {"list"}}) {
    const Ran ran = run(args);
    EXPECT_EQ(ran.status, 1) << args[0];
    EXPECT_EQ(ran.out, "") << args[0];
    EXPECT_NE(ran.err.find("CRVG.DAT is in use by a running Corvik"), std::string::npos) << ran.err;
  }
  CRVG.close();
  EXPECT_EQ(dir_.read("CRVG.DAT"), before);
  EXPECT_EQ(left(), kFixtureFiles);
}

TEST_F(CommandLine, DamagedRecordIsNamedAndNothingIsListed) {
  // Record 2 (the Cafe scheme) one byte short, as the sqlite3 shell can leave it.
  const std::string sql =
      "PRAGMA ignore_check_constraints = ON; UPDATE records SET data = substr(data, 1, 304) WHERE recno = 2;";
  ASSERT_EQ(std::system(("sqlite3 -bail CRVG.DAT '" + sql + "'").c_str()), 0);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"list"}, {"list", "--json"}, {"page", "Winter"}}) {
    const Ran ran = run(args);
    EXPECT_EQ(ran.status, 1) << args.back();
    EXPECT_EQ(ran.out, "") << args.back();
    EXPECT_NE(ran.err.find("Cannot Read CRVG.DAT - DAMAGED RECORD 2"), std::string::npos) << ran.err;
  }
  EXPECT_EQ(left(), kFixtureFiles);
}

TEST_F(CommandLine, FolderProblemsAreReportedAndNothingIsCreated) {
  Folder empty;
  const Ran bare = corvik({"-C", empty.path().string(), "page", "Winter"}, elsewhere_.path());
  EXPECT_EQ(bare.status, 1);
  EXPECT_NE(bare.err.find("no CRVG.DAT in " + empty.path().string()), std::string::npos) << bare.err;
  EXPECT_TRUE(empty.names().empty());

  const std::string missing = (empty.path() / "not-here").string();
  const Ran gone = corvik({"-C", missing, "list"}, elsewhere_.path());
  EXPECT_EQ(gone.status, 1);
  EXPECT_NE(gone.err.find("cannot work in " + missing), std::string::npos) << gone.err;
  EXPECT_TRUE(elsewhere_.names().empty());

  // A picture folder that is not there, or cannot be listed, is named with the reason.
  fs::remove_all("pics");
  const Ran gonePictures = run({"page", "Winter"});
  EXPECT_EQ(gonePictures.status, 1);
  EXPECT_EQ(gonePictures.out, "");
  EXPECT_EQ(gonePictures.err, "corvik: \"Winter\": Cannot read folder pics/: No such file or directory\n");
  EXPECT_FALSE(dir_.exists("WINTER.HTM"));
  dir_.write("pics", "not a folder");
  const Ran unlisted = run({"page", "Winter"});
  EXPECT_EQ(unlisted.status, 1);
  EXPECT_EQ(unlisted.err, "corvik: \"Winter\": Cannot read folder pics/: Not a directory\n");
  EXPECT_FALSE(dir_.exists("WINTER.HTM"));
  EXPECT_EQ(dir_.read("CIN.TXT"), "") << "the empty listing of the folder that was not there, as Alt-C leaves it";
  EXPECT_EQ(left(), (std::vector<std::string>{"CIN.TXT", "CRVG.DAT", "pics"}));

  // Standard error gets the whole of the reason, however long: no box cuts it here.
  const std::string deep = std::string(44, 'd') + "/";  // all of PATH
  dir_.write(deep.substr(0, 44), "not a folder either");
  SchemeRecord far = scheme("Far", "Create", "FAR.HTM");
  far.PATH = deep;
  ASSERT_TRUE(CRVG.open());
  add(far);
  state::reset();
  const Ran cut = run({"page", "Far"});
  EXPECT_EQ(cut.status, 1);
  EXPECT_EQ(cut.err, "corvik: \"Far\": Cannot read folder " + deep + ": Not a directory\n");
}

TEST_F(CommandLine, FullDiskDuringThePageKeepsTheOldPageWhole) {
  // Enough pictures for a page well past the limit, with a listing that stays under it.
  SchemeRecord big = scheme("Big", "Create", "BIG.HTM");
  big.ACROSS = 24;
  big.DOWN = 50;
  ASSERT_TRUE(CRVG.open());
  add(big);
  state::reset();
  for (int i = 0; i < 300; ++i) dir_.write("pics/P" + std::to_string(1000 + i) + ".PNG", "");
  dir_.write("BIG.HTM", "old page\r\n");

  const Ran ran = run({"page", "Big"}, 16 << 10);
  EXPECT_EQ(ran.status, 1);
  EXPECT_EQ(ran.out, "");
  EXPECT_NE(ran.err.find("BIG.HTM: Trouble WRITING HTML file"), std::string::npos) << ran.err;
  EXPECT_EQ(dir_.read("BIG.HTM"), "old page\r\n");
  EXPECT_EQ(left(), (std::vector<std::string>{"BIG.HTM", "CIN.TXT", "CRVG.DAT", "pics"}));

  // With room, the same command replaces it, keeping the old page's permissions.
  fs::permissions(dir_.path() / "BIG.HTM", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  const Ran roomy = run({"page", "Big"});
  EXPECT_EQ(roomy.status, 0) << roomy.err;
  EXPECT_EQ(roomy.out, "BIG.HTM: 305 pictures\n");
  EXPECT_GT(dir_.read("BIG.HTM").size(), std::size_t{16 << 10});
  EXPECT_EQ(fs::status(dir_.path() / "BIG.HTM").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

}  // namespace
