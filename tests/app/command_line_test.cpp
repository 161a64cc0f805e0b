// The commands for scripts, through the real executable: standard input from /dev/null, no
// terminal, started in a folder of its own so that only -C leads it to the record files.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "app/scheme_lookup.h"
#include "build_settings.h"
#include "data/state.h"
#include "tests/app/run_corvik.h"
#include "tests/support/harness.h"

namespace {

namespace fs = std::filesystem;
using app_testing::corvik;
using app_testing::Folder;
using app_testing::Ran;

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
      {{"page", "--exact"}, 2, "", "page takes one DESCRIPTION"},
      {{"page", "--dry-run"}, 2, "", "page takes one DESCRIPTION"},
      {{"page", "Winter", "--all"}, 2, "", "page --all takes no DESCRIPTION"},
      {{"page", "--all", "--exact"}, 2, "", "page --all takes no DESCRIPTION (nor --exact)"},
      {{"prune", "--all"}, 2, "", "prune: unknown option '--all'"},
      // Two forms of page at once, in either order, before any file is looked for.
      {{"-C", "/nowhere", "page", "a", "--thumbnails", "--html5"}, 2, "", "page: --thumbnails and --html5 do not go together"},
      {{"page", "--html5", "a", "--thumbnails"}, 2, "", "page: --thumbnails and --html5 do not go together"},
      {{"list", "--html5"}, 2, "", "unknown option '--html5'"},
      {{"show"}, 2, "", "show takes one DESCRIPTION"},
      {{"show", "a", "--replace"}, 2, "", "show: unknown option '--replace'"},
      {{"add"}, 2, "", "add takes a DESCRIPTION"},
      {{"set", "a"}, 2, "", "set takes a DESCRIPTION and at least one FIELD=VALUE"},
      {{"remove", "a", "b"}, 2, "", "remove takes one DESCRIPTION"},
      {{"remove", "a", "--exact"}, 2, "", "remove: unknown option '--exact'"},
      {{"export", "out.json"}, 2, "", "export takes no arguments"},
      {{"import"}, 2, "", "import takes one FILE"},
      {{"import", "a", "b"}, 2, "", "import takes one FILE"},
      {{"help", "frobnicate"}, 2, "", "help: unknown command 'frobnicate'"},
      {{"help", "version"}, 2, "", "help: unknown command 'version'"},  // --version is no command
      {{"version"}, 2, "", "unknown command 'version'"},
      {{"help", "a", "b"}, 2, "", "help takes at most one COMMAND"},
      // FIELD=VALUE arguments are read before any file is looked for.
      {{"add", "a", "WIDTH"}, 2, "", "add: 'WIDTH' is not FIELD=VALUE"},
      {{"add", "a", "WIDHT=4"}, 2, "", "add: no field 'WIDHT'; did you mean WIDTH?"},
      {{"add", "a", "COLOUR=red"}, 2, "", "add: no field 'COLOUR' (the fields are those of list --json"},
      {{"add", "a", "width=1", "WIDTH=2"}, 2, "", "add: WIDTH is given twice"},
      {{"add", "a", "DESCRIPTION=b"}, 2, "", "the description is add's first argument"},
      {{"set", "a", "KEY1=b"}, 2, "", "set: no field 'KEY1'"},
      {{"set", "a", "=b"}, 2, "", "set: no field ''"},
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
      // A usage error is one line and where to read more, on standard error; not the usage.
      const std::size_t end = ran.err.find('\n');
      ASSERT_NE(end, std::string::npos) << shown << ran.err;
      EXPECT_NE(ran.err.substr(0, end).find(c.err), std::string::npos) << shown << ran.err;
      EXPECT_EQ(ran.err.substr(end + 1).rfind("Try 'corvik --help'", 0), 0u) << shown << ran.err;
      EXPECT_EQ(std::count(ran.err.begin(), ran.err.end(), '\n'), 2) << shown << ran.err;
      EXPECT_EQ(ran.err.find("Usage:"), std::string::npos) << shown << ran.err;
    }
  }
  EXPECT_TRUE(cwd.names().empty());
}

// Each command's usage, asked for in both ways, and the whole usage naming every command.
TEST(CommandLineUsage, EachCommandHasItsOwnHelp) {
  Folder cwd;
  const std::string whole = corvik({"--help"}, cwd.path()).out;
  EXPECT_EQ(corvik({"help"}, cwd.path()).out, whole);
  struct Case {
    std::string command;
    std::string synopsis;
    std::string mentions;  // something only this command's help says
  } cases[] = {
      {"page", "page DESCRIPTION|--all [--thumbnails] [--html5] [--exact] [--dry-run]", "--all: the page of every scheme"},
      {"list", "list [--json]", "tab-"},
      {"show", "show DESCRIPTION [--exact] [--json]", "FIELD=VALUE line"},
      {"add", "add DESCRIPTION [FIELD=VALUE ...]", "  WIDTH          a whole number from -999 to 9999\n"},
      {"set", "set DESCRIPTION FIELD=VALUE ...", "  LINKS          YES or NO\n"},
      {"remove", "remove DESCRIPTION", "exactly this description"},
      {"export", "export [--json]", "JSON array"},
      {"import", "import FILE|- [--replace]", "one transaction"},
      {"help", "help [COMMAND]", "help of one command"},
  };
  for (const Case& c : cases) {
    const Ran asked = corvik({"help", c.command}, cwd.path());
    EXPECT_EQ(asked.status, 0) << c.command << asked.err;
    EXPECT_EQ(asked.out.rfind("Usage: corvik [-C DIR] " + c.synopsis + "\n", 0), 0u) << asked.out;
    EXPECT_NE(asked.out.find(c.mentions), std::string::npos) << c.command << asked.out;
    // The same after the command, with its arguments or none, and after -C on a folder that
    // is not there: nothing is looked at.
    EXPECT_EQ(corvik({c.command, "--help"}, cwd.path()).out, asked.out) << c.command;
    EXPECT_EQ(corvik({"-C", "/nowhere", c.command, "x", "-h"}, cwd.path()).out, asked.out) << c.command;
    EXPECT_NE(whole.find("\n  " + c.synopsis), std::string::npos) << c.command;
  }
  for (std::size_t from = 0, to; (to = whole.find('\n', from)) != std::string::npos; from = to + 1)
    EXPECT_LE(to - from, 80u) << whole.substr(from, to - from);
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

  // Not with --exact, which takes the equal description alone.
  fs::remove(dir_.path() / "WINTER.HTM");
  const Ran start = run({"page", "wi", "--exact"});
  EXPECT_EQ(start.status, 1);
  EXPECT_NE(start.err.find("no scheme \"wi\" (its exact description is needed here); one description starts with "
                           "it: \"Winter\""),
            std::string::npos)
      << start.err;
  EXPECT_FALSE(dir_.exists("WINTER.HTM"));
  const Ran exact = run({"page", "--exact", "WINTER "});
  EXPECT_EQ(exact.status, 0) << exact.err;
  EXPECT_EQ(exact.out, "WINTER.HTM: 2 of 5 pictures\n");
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
