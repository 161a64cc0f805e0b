// The commands that show, add, change, remove, export and import schemes, through the real
// executable: what each prints, and the stored records' bytes before and after.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "build_settings.h"
#include "data/state.h"
#include "schemes/scheme_rules.h"
#include "tests/app/run_corvik.h"
#include "tests/support/harness.h"

namespace {

namespace fs = std::filesystem;
using app_testing::corvik;
using app_testing::Folder;
using app_testing::Ran;

// The records of a record file as stored, in key order (record order for a file without key).
std::vector<std::string> storedRecords(const fs::path& file, bool keyed = true) {
  // The file is read through SQLite itself, not through CRVG, so the bytes compared don't depend
  // on the record layer under test. If opening or preparing fails, the result is an empty list and
  // no test failure is raised here.
  std::vector<std::string> out;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* s = nullptr;
    // recno settles the order of equal keys. It is not returned, so two files holding the same
    // data under different record numbers compare equal.
    const char* sql = keyed ? "SELECT data FROM records ORDER BY key, recno" : "SELECT data FROM records ORDER BY recno";
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK) {
      // The blob's memory is good only until the next step, so each row is copied at once, with
      // its length given so that zero bytes inside a record are kept.
      while (sqlite3_step(s) == SQLITE_ROW)
        out.emplace_back(static_cast<const char*>(sqlite3_column_blob(s, 0)),
                         static_cast<std::size_t>(sqlite3_column_bytes(s, 0)));
    }
    // This must come before the close, which refuses a connection that still has a statement. It
    // does nothing for the null left by a failed prepare.
    sqlite3_finalize(s);
  }
  // Also reached when the open failed, since SQLite normally hands back a handle to release even
  // then.
  sqlite3_close(db);
  return out;
}

// The stored schemes by description (code page 437).
std::map<std::string, SchemeRecord> storedSchemes(const fs::path& file) {
  // The map tells letter case apart, though the program does not: "Winter" and "winter" are two
  // entries here, which lets a test see which spelling was stored. Two records with the same
  // clipped description would leave just the later one.
  std::map<std::string, SchemeRecord> out;
  for (const std::string& bytes : storedRecords(file)) {
    SchemeRecord s;
    unpack(bytes, s);
    out[s.DESCRIPTION.clip()] = s;
  }
  return out;
}

// A valid scheme for a test to vary. Fields not set here keep what a new SchemeRecord holds, such
// as blank colours and a BORDER of 0.
SchemeRecord scheme(const std::string& description, const std::string& file) {
  SchemeRecord s;
  s.DESCRIPTION = description;
  s.SWITCH = "Create";
  s.FILENAME = file;
  s.TITLE = "Pictures";
  s.ACROSS = 3;
  s.DOWN = 2;
  s.LINKS = "YES";
  s.PATH = "pics/";
  s.MASK = "*.PNG";
  return s;
}

// CRVG.add() stores what the shared record CRV holds, so the scheme is put there first. CRVG must
// already be open: the fixture calls this after create(), later tests after an open() of their
// own.
void add(const SchemeRecord& s) {
  CRV = s;
  CRVG.fetch(0);
  EXPECT_TRUE(CRVG.add()) << CRVG.errorText();
}

// The values differ from those of scheme(), so a test can tell which source a field came from:
// ACROSS is 4 here and 3 there, TITLE "My Pictures" here and "Pictures" there. LINKS is filled in,
// so an add that gives no LINKS still passes that check.
DefaultsRecord defaults() {
  DefaultsRecord d;
  d.DESCRIPTION = "never copied";
  d.FILENAME = "INDEX.HTM";
  d.TITLE = "My Pictures";
  d.BGCOLOR = "#FFFFFF";
  d.BGIMAGE = "BACK.GIF";  // a new scheme never gets it
  d.BORDER = 2;
  d.WIDTH = 100;
  d.HEIGHT = 75;
  d.ACROSS = 4;
  d.DOWN = 5;
  d.LINKS = "NO";
  d.URL = "http://example.org/";
  d.PATH = "PICS\\";
  d.MASK = "*.JPG";
  return d;
}

// The fixture fills a scratch folder with three schemes and a defaults record in this process,
// lets go of the files, then runs the executable on that folder from another one. Tests judge a
// run by its output and by comparing the stored bytes with before_.
class SchemeCommands : public ::testing::Test {
 protected:
  // EXPECT is used because an ASSERT cannot return from a constructor. The order of adding fixes
  // the record numbers, Winter 1, Cafe 2 and autumn 3, and the damaged record test relies on
  // number 2. In key order they come out as autumn, Cafe, Winter.
  SchemeCommands() {
    EXPECT_TRUE(CRVG.create()) << CRVG.errorText();
    add(scheme("Winter", "WINTER.HTM"));
    SchemeRecord cafe = scheme("Caf\x82 pictures", "GALLERY.HTM");  // CP437 e acute
    cafe.TITLE = "Say \"cheese\" \\ smile";
    cafe.TEXT = "\x01red";
    cafe.BORDER = -2;
    cafe.WIDTH = 100;
    cafe.HEIGHT = 9999;
    add(cafe);
    add(scheme("autumn", "AUTUMN.HTM"));
    EXPECT_TRUE(CDEF.create()) << CDEF.errorText();
    CDE = defaults();
    EXPECT_TRUE(CDEF.add()) << CDEF.errorText();
    // The files must be released before the executable runs, because it refuses a CRVG.DAT that is
    // held open.
    state::reset();
    before_ = records();
  }

  // The process starts in elsewhere_, so a relative name such as in.json is found only if the
  // program resolves it against the -C folder. Note that input and fileSizeLimit are in the
  // opposite order to corvik()'s parameters.
  Ran run(std::vector<std::string> args, const std::string* input = nullptr, long fileSizeLimit = 0) {
    args.insert(args.begin(), {"-C", dir_.path().string()});
    return corvik(args, elsewhere_.path(), fileSizeLimit, input);
  }
  std::vector<std::string> records() const { return storedRecords(dir_.path() / "CRVG.DAT"); }
  std::map<std::string, SchemeRecord> schemes() const { return storedSchemes(dir_.path() / "CRVG.DAT"); }
  // A run that failed with `status` and `error` on standard error, printing and changing
  // nothing.
  void refused(const std::vector<std::string>& args, int status, const std::string& error,
               const std::string* input = nullptr, bool compare = true) {
    // The comparison is with before_, so a test that has changed the schemes on purpose must take
    // before_ again before it calls this. Passing false for compare leaves the file unread, for a
    // caller that holds it open and compares after closing it.
    std::string shown;
    for (const auto& a : args) shown += a + " ";
    const Ran ran = run(args, input);
    EXPECT_EQ(ran.status, status) << shown << ran.err;
    EXPECT_EQ(ran.out, "") << shown;
    EXPECT_NE(ran.err.find(error), std::string::npos) << shown << "\n" << ran.err;
    if (compare) {
      EXPECT_EQ(records(), before_) << shown;
    }
  }

  testing_support::ScratchDir dir_;
  testing_support::Program program_;
  Folder elsewhere_;
  std::vector<std::string> before_;
};

TEST_F(SchemeCommands, ShowPrintsEveryFieldAndFindsTheSchemeAsPageDoes) {
  // The argument arrives as UTF-8 and the stored description has the single byte 0x82, so a match
  // also shows that the text was converted. The output is converted back, and the stored byte 1 in
  // TEXT prints as U+263A.
  const Ran ran = run({"show", "CAF\u00e9"});  // the only one starting with it, letter case aside
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(ran.out,
            "DESCRIPTION=Caf\u00e9 pictures\nSWITCH=Create\nFILENAME=GALLERY.HTM\nTITLE=Say \"cheese\" \\ smile\n"
            "BGCOLOR=\nTEXT=\u263Ared\nLINK=\nALINK=\nVLINK=\nBGIMAGE=\nBORDER=-2\nCELLPADDING=0\nCELLSPACING=0\n"
            "TBGCOLOR=\nTBCOLOR=\nWIDTH=100\nHEIGHT=9999\nACROSS=3\nDOWN=2\nLINKS=YES\nURL=\nPATH=pics/\n"
            "MASK=*.PNG\n");
  EXPECT_EQ(ran.err, "");

  // --json: the object list --json writes for it.
  const std::string list = run({"list", "--json"}).out;
  // The object printed here is looked for inside the list, less its final newline and with the
  // list's indent of two spaces. The comma after it can be expected because Winter follows this
  // scheme in key order.
  const Ran json = run({"show", "caf\u00e9 pictures", "--json", "--exact"});
  EXPECT_EQ(json.status, 0) << json.err;
  ASSERT_FALSE(json.out.empty());
  EXPECT_NE(list.find("  " + json.out.substr(0, json.out.size() - 1) + ",\n"), std::string::npos) << list;

  // With --exact a description that merely starts with the text is not taken, but the message
  // still names it. The same "caf" without --exact would fit the one scheme that begins so.
  refused({"show", "caf", "--exact"}, 1,
          "no scheme \"caf\" (its exact description is needed here); one description starts with it: "
          "\"Caf\u00e9 pictures\"");
  refused({"show", "Wintre"}, 1, "no scheme \"Wintre\"; the nearest: \"Winter\"");
}

TEST_F(SchemeCommands, AddStartsFromTheDefaultsAndStoresTheFieldsGiven) {
  // Field names and the YES/NO choice are accepted in any letter case, while free text such as
  // *.jpg keeps the case it was typed in. FILENAME is not given, so it has to come from the
  // defaults.
  const Ran ran = run({"add", "Holiday", "PATH=pics/", "MASK=*.jpg", "width=120", "HEIGHT=90", "links=yes",
                       "TITLE=Caf\u00e9 \u2592"});
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(ran.out, "");
  EXPECT_EQ(ran.err, "");

  SchemeRecord expected;
  schemes::copyDefaults(defaults(), expected);
  expected.DESCRIPTION = "Holiday";
  expected.PATH = "pics/";
  expected.MASK = "*.jpg";
  expected.WIDTH = 120;
  expected.HEIGHT = 90;
  expected.LINKS = "YES";  // as the form spells the choice
  // The two characters outside ASCII become one byte each in code page 437: U+00E9 is 0x82 and
  // U+2592 is 0xB1.
  expected.TITLE = "Caf\x82 \xB1";
  // The expected record is built with copyDefaults itself, so these two checks state separately
  // that the image and the switch are not taken from the defaults.
  EXPECT_TRUE(expected.BGIMAGE.blank());
  EXPECT_TRUE(expected.SWITCH.blank());
  auto now = schemes();
  // Checked first because the [] below would quietly insert a blank record for a missing
  // description.
  ASSERT_EQ(now.count("Holiday"), 1u);
  EXPECT_EQ(pack(now["Holiday"]), pack(expected));
  // A packed record begins with its description, so a test of the first bytes is enough to set the
  // new one aside. The rest must equal before_ in content and in key order.
  std::vector<std::string> others;
  for (const std::string& r : records())
    if (r.rfind("Holiday", 0) != 0) others.push_back(r);
  EXPECT_EQ(others, before_) << "the other schemes are as they were";
}

TEST_F(SchemeCommands, AddRefusesWhatTheSchemeFormRefusesAndWritesNothing) {
  // The length cases go one past the limit: 66 for 65, 46 for 45, 6 for 5. The number ranges
  // follow from the places a field has, with the minus sign taking one: four places give -999 to
  // 9999, three give -99 to 999, two give -9 to 99.
  struct Case {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"add", "winter", "FILENAME=W.HTM"}, "\"winter\": CREATES DUPLICATE ENTRY"},
      {{"add", "New", "FILENAME="}, "\"New\": FILENAME: Invalid File Name (a scheme needs the file name of its page)"},
      {{"add", "New", "FILENAME=MY PAGE.HTM"}, "FILENAME: Invalid File Name: \"MY PAGE.HTM\""},
      {{"add", "New", "FILENAME=../X.HTM"}, "FILENAME: Invalid File Name: \"../X.HTM\""},
      {{"add", std::string(66, 'd')}, "DESCRIPTION: takes at most 65 characters; this value has 66"},
      {{"add", "New", "TITLE=" + std::string(46, 't')}, "TITLE: takes at most 45 characters; this value has 46"},
      {{"add", "New", "MASK=*.jpeg"}, "MASK: takes at most 5 characters; this value has 6"},
      {{"add", "New", "TITLE=Price in \u20ac"},
       "\"New\": TITLE: \"\u20ac\" (U+20AC) is not in code page 437, the character set of the scheme file"},
      {{"add", "Smile \U0001F600"}, "DESCRIPTION: \"\U0001F600\" (U+1F600) is not in code page 437"},
      {{"add", "New", "TITLE=\xE9t\xE9"}, "TITLE: not UTF-8 text (at character 1)"},
      {{"add", "New", "WIDTH=10000"}, "WIDTH: takes a whole number from -999 to 9999"},
      {{"add", "New", "BORDER=-100"}, "BORDER: takes a whole number from -99 to 999"},
      {{"add", "New", "ACROSS=3.5"}, "ACROSS: takes a whole number from -9 to 99"},
      {{"add", "New", "DOWN=2e3"}, "DOWN: takes a whole number from -999 to 9999"},
      {{"add", "New", "LINKS=maybe"}, "LINKS: takes YES or NO"},
      {{"add", "New", "LINKS="}, "LINKS: takes YES or NO"},
      {{"add", "New", "SWITCH=On"}, "SWITCH: takes Create or NoCreate, or nothing"},
      // Every problem is named, each on its line.
      {{"add", "New", "WIDTH=x", "HEIGHT=y"}, "WIDTH: takes a whole number from -999 to 9999\n"
                                              "corvik: \"New\": HEIGHT: takes a whole number from -999 to 9999\n"},
  };
  // The cases share one folder, which works because none of them may write: before_ stays the
  // right comparison for each.
  for (const Case& c : cases) refused(c.args, 1, c.error);
  EXPECT_EQ(schemes().count("New"), 0u);
}

TEST_F(SchemeCommands, AddWithoutDefaultsStartsBlankAndAnEmptyFolderGetsItsSchemeFile) {
  fs::remove(dir_.path() / "CDEF.DAT");
  // The new record has no LINKS of its own, and with CDEF.DAT gone nothing supplies one, so the
  // choice must be given. before_ holds scheme records only, so removing the defaults does not
  // upset the comparison.
  refused({"add", "New", "FILENAME=NEW.HTM"}, 1,
          "\"New\": LINKS: takes YES or NO (none is given, nor in the defaults of CDEF.DAT)");
  const Ran ran = run({"add", "New", "FILENAME=NEW.HTM", "LINKS=no"});
  EXPECT_EQ(ran.status, 0) << ran.err;
  SchemeRecord expected;
  expected.DESCRIPTION = "New";
  expected.FILENAME = "NEW.HTM";
  expected.LINKS = "NO";
  EXPECT_EQ(schemes()["New"], expected);
  EXPECT_FALSE(fs::exists(dir_.path() / "CDEF.DAT")) << "add writes only the scheme file";

  // A refused add in an empty folder leaves it empty; one that goes through makes CRVG.DAT.
  Folder empty;
  // corvik() is called directly because run() would add a -C for the fixture's own folder.
  const Ran bad = corvik({"-C", empty.path().string(), "add", "New", "FILENAME=NEW.HTM"}, elsewhere_.path());
  EXPECT_EQ(bad.status, 1);
  EXPECT_TRUE(empty.names().empty());
  const Ran good = corvik({"-C", empty.path().string(), "add", "New", "FILENAME=NEW.HTM", "LINKS=YES"}, elsewhere_.path());
  EXPECT_EQ(good.status, 0) << good.err;
  // The whole folder is compared, so a defaults file or a journal left behind would fail here as
  // well.
  EXPECT_EQ(empty.names(), std::vector<std::string>{"CRVG.DAT"});
  EXPECT_EQ(storedSchemes(empty.path() / "CRVG.DAT").count("New"), 1u);
}

TEST_F(SchemeCommands, SetChangesTheFieldsGivenOfTheSchemeOfExactlyThatDescription) {
  // Taken before the change, so that fields not named in the command are checked against their
  // stored values. Setting a field must not bring the defaults in.
  const SchemeRecord winter = schemes()["Winter"];
  // Letter case and trailing blanks are ignored in finding the scheme, so "winter  " finds
  // "Winter". The start of a description is not enough: "Win" is refused below.
  const Ran ran = run({"set", "winter  ", "TITLE=Snow", "WIDTH=80", "SWITCH=nocreate"});
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(ran.out, "");
  SchemeRecord expected = winter;
  expected.TITLE = "Snow";
  expected.WIDTH = 80;
  expected.SWITCH = "NoCreate";
  EXPECT_EQ(schemes()["Winter"], expected);

  // The scheme's own description in other letters is no duplicate.
  EXPECT_EQ(run({"set", "Winter", "DESCRIPTION=WINTER"}).status, 0);
  EXPECT_EQ(schemes().count("WINTER"), 1u);
  // The two successful changes above made the old comparison out of date.
  before_ = records();

  // The stored description is "autumn", so a difference in letter case alone still counts as a
  // duplicate when it belongs to another scheme.
  refused({"set", "WINTER", "DESCRIPTION=Autumn"}, 1, "\"Autumn\": CREATES DUPLICATE ENTRY");
  refused({"set", "Win", "TITLE=x"}, 1, "no scheme \"Win\" (its exact description is needed here)");
  refused({"set", "Spring", "TITLE=x"}, 1, "no scheme \"Spring\"; the nearest: ");
  // TITLE is acceptable by itself, but one bad field stops the whole change. The comparison in
  // refused() would show a title stored halfway.
  refused({"set", "WINTER", "TITLE=ok", "MASK=*.jpeg"}, 1, "\"WINTER\": MASK: takes at most 5 characters");
  refused({"set", "WINTER", "FILENAME="}, 1, "\"WINTER\": FILENAME: Invalid File Name");
  refused({"set", "WINTER", "LINKS="}, 1, "\"WINTER\": LINKS: takes YES or NO");
  refused({"set", "WINTER", "TEXT=\u20ac"}, 1, "\"WINTER\": TEXT: \"\u20ac\" (U+20AC)");
  // Seventy characters are more than a description can hold. The text is still reported whole as
  // not found, neither cut to 65 nor answered with the length message.
  refused({"set", std::string(70, 'w'), "TITLE=x"}, 1, "no scheme \"" + std::string(70, 'w') + "\"");
}

TEST_F(SchemeCommands, RemoveTakesOnlyTheExactDescription) {
  refused({"remove", "aut"}, 1, "no scheme \"aut\" (its exact description is needed here)");
  const Ran ran = run({"remove", "AUTUMN"});
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(ran.out, "");
  // The list comes in key order, with a tab between description and file name.
  EXPECT_EQ(run({"list"}).out, "Caf\u00e9 pictures\tGALLERY.HTM\nWinter\tWINTER.HTM\n");
  before_ = records();
  refused({"remove", "autumn"}, 1, "no scheme \"autumn\"; the nearest: ");
}

TEST_F(SchemeCommands, EveryCommandKeepsOutOfAFileInUse) {
  // A file that would import without trouble, so that the refusal can come only from CRVG.DAT
  // being held.
  dir_.write("in.json", R"([{"DESCRIPTION": "New", "FILENAME": "NEW.HTM"}])");
  ASSERT_TRUE(CRVG.open()) << CRVG.errorText();  // held as a running Corvik holds it
  // The first list names its type because bare braces give the loop nothing to deduce an element
  // type from.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"show", "Winter"}, {"add", "New", "FILENAME=NEW.HTM"}, {"set", "Winter", "TITLE=x"},
        {"remove", "Winter"}, {"export"}, {"import", "in.json"}, {"list"}, {"page", "Winter"}})
    refused(args, 1, "CRVG.DAT is in use by a running Corvik; nothing was done", nullptr, false);
  CRVG.close();
  EXPECT_EQ(records(), before_);
  // page was among the refused commands, so its HTML file must not have been written.
  EXPECT_FALSE(dir_.exists("WINTER.HTM"));
}

TEST_F(SchemeCommands, DamagedRecordIsNamedAndWrittenOverByNone) {
  // Record 2 (the Cafe scheme) one byte short, as the sqlite3 shell can leave it.
  const std::string sql =
      "PRAGMA ignore_check_constraints = ON; UPDATE records SET data = substr(data, 1, 304) WHERE recno = 2;";
  ASSERT_EQ(std::system(("sqlite3 -bail " + (dir_.path() / "CRVG.DAT").string() + " '" + sql + "'").c_str()), 0);
  // Taken after the damage, so the refusals below must leave the short record exactly as it is,
  // even where the command names that scheme.
  before_ = records();
  dir_.write("in.json", "[{\"DESCRIPTION\": \"Caf\u00e9 pictures\", \"FILENAME\": \"NEW.HTM\"}]");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"show", "Winter"}, {"export"}, {"set", "Caf\u00e9 pictures", "TITLE=x"},
        {"remove", "CAF\u00e9 PICTURES"}, {"import", "--replace", "in.json"}})
    refused(args, 1, "Cannot Read CRVG.DAT - DAMAGED RECORD 2");
  // A scheme found through the key without meeting the damaged record can still be changed.
  EXPECT_EQ(run({"set", "Winter", "TITLE=Snow"}).status, 0);
  EXPECT_EQ(schemes()["Winter"].TITLE.clip(), "Snow");
}

TEST_F(SchemeCommands, ImportChecksEverySchemeBeforeWritingAny) {
  struct Case {
    std::string json;
    std::string error;
  } cases[] = {
      // One bad scheme among good ones: none is written, the bad one is named by its place.
      {"[\n  {\"DESCRIPTION\": \"One\", \"FILENAME\": \"ONE.HTM\"},\n"
       "  {\"DESCRIPTION\": \"Bad\", \"FILENAME\": \"BAD.HTM\", \"WIDTH\": 12345},\n"
       "  {\"DESCRIPTION\": \"Three\", \"FILENAME\": \"THREE.HTM\"}\n]\n",
       "in.json:3:58: scheme 2 (\"Bad\"): WIDTH: takes a whole number from -999 to 9999\ncorvik: nothing was imported\n"},
      {"{}", "in.json: holds an object, not an array of schemes; nothing was imported"},
      {"[1]", "in.json:1:2: scheme 1: a number, not an object of fields"},
      {R"([{"FILENAME": "A.HTM"}])", "in.json:1:2: scheme 1: no DESCRIPTION"},
      {R"([{"DESCRIPTION": "N", "COLOR": "red"}])", "scheme 1: no field 'COLOR'"},
      {R"([{"DESCRIPTION": "N", "description": "M"}])", "scheme 1: DESCRIPTION is given twice"},
      {R"([{"DESCRIPTION": "N", "WIDTH": "120"}])", "scheme 1 (\"N\"): WIDTH: takes a number, not a string"},
      {R"([{"DESCRIPTION": "N", "TITLE": 5}])", "scheme 1 (\"N\"): TITLE: takes a string, not a number"},
      {R"([{"DESCRIPTION": "N", "LINKS": null}])", "LINKS: takes a string, not null"},
      {R"([{"DESCRIPTION": "N", "WIDTH": 1.5}])", "WIDTH: takes a whole number from -999 to 9999"},
      {R"([{"DESCRIPTION": "N", "FILENAME": ""}])", "scheme 1 (\"N\"): FILENAME: Invalid File Name"},
      {R"([{"DESCRIPTION": "N\u20ac"}])", "scheme 1: DESCRIPTION: \"\u20ac\" (U+20AC) is not in code page 437"},
      {R"([{"DESCRIPTION": "Winter"}])",
       "scheme 1 (\"Winter\"): CREATES DUPLICATE ENTRY: CRVG.DAT has a scheme of this description (--replace "
       "replaces it)"},
      {R"([{"DESCRIPTION": "N"}, {"DESCRIPTION": "n"}])", "scheme 2 (\"n\"): has the description of scheme 1 (line 1)"},
      // What is not JSON, with its place.
      {R"([{"DESCRIPTION": "N",}])", "in.json:1:22: expected a member name in double quotes; nothing was imported"},
      {R"([{"DESCRIPTION": "N", "DESCRIPTION": "M"}])", "in.json:1:23: the member \"DESCRIPTION\" is named twice"},
      {"[", "in.json:1:2: the text ends where a value belongs"},
      {R"([{"DESCRIPTION": "N"}] x)", "in.json:1:24: more after the value"},
      {R"([{"DESCRIPTION": "\ud800"}])", "a high surrogate without its low half"},
      {"[{\"DESCRIPTION\": \"caf\xE9\"}]", "in.json:1:22: not UTF-8 text"},
      {"", "in.json:1:1: the text ends where a value belongs"},
  };
  for (const Case& c : cases) {
    // Each case writes over the same in.json, and the name in the message is the one given on the
    // command line.
    dir_.write("in.json", c.json);
    refused({"import", "in.json"}, 1, c.error);
    // --replace changes nothing of the checks but the one on descriptions that exist.
    if (c.error.find("CREATES DUPLICATE") == std::string::npos) refused({"import", "--replace", "in.json"}, 1, c.error);
  }
  refused({"import", "missing.json"}, 1, "cannot read missing.json: No such file or directory");
}

TEST_F(SchemeCommands, ImportAddsAndWithReplaceReplacesWhole) {
  const std::string json =
      "[{\"DESCRIPTION\": \"winter\", \"FILENAME\": \"W2.HTM\", \"WIDTH\": 640},\n"
      " {\"DESCRIPTION\": \"Spring\", \"FILENAME\": \"SPRING.HTM\", \"LINKS\": \"YES\", \"TEXT\": \"\\u0001\"}]\n";
  // The stored scheme is "Winter", so the match ignores letter case. Column 2 is the opening brace
  // of the first object, just after the bracket.
  refused({"import", "-"}, 1, "standard input:1:2: scheme 1 (\"winter\"): CREATES DUPLICATE ENTRY", &json);
  const Ran ran = run({"import", "--replace", "-"}, &json);
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(ran.out, "standard input: 2 schemes, 1 added, 1 replaced\n");
  EXPECT_EQ(ran.err, "");

  // A replaced scheme is the one given, from the defaults as an added one is: not a merge.
  SchemeRecord winter, spring;
  // Starting from the defaults is what tells a replacement from a merge: the old Winter had 3
  // across and the title "Pictures", while the expected one has 4 and "My Pictures".
  schemes::copyDefaults(defaults(), winter);
  winter.DESCRIPTION = "winter";
  winter.FILENAME = "W2.HTM";
  winter.WIDTH = 640;
  schemes::copyDefaults(defaults(), spring);
  spring.DESCRIPTION = "Spring";
  spring.FILENAME = "SPRING.HTM";
  spring.LINKS = "YES";
  spring.TEXT = "\x01";
  auto now = schemes();
  // Three schemes to begin with, one replaced and one added. The old spelling "Winter" must be
  // gone, which the map can show because it tells letter case apart.
  EXPECT_EQ(now.size(), 4u);
  EXPECT_EQ(now.count("Winter"), 0u);
  EXPECT_EQ(now["winter"], winter);
  EXPECT_EQ(now["Spring"], spring);
}

// All or nothing when the disk fills in the middle of the batch.
TEST_F(SchemeCommands, ImportThatRunsOutOfRoomWritesNothing) {
  std::string json = "[";
  // At 305 bytes a record, a thousand schemes need about 305,000 bytes, well past the limit set
  // below, while the few in the fixture fit under it.
  for (int i = 0; i < 1000; ++i)
    json += std::string(i ? "," : "") + "\n{\"DESCRIPTION\": \"Scheme " + std::to_string(i) +
            "\", \"FILENAME\": \"S.HTM\", \"TITLE\": \"" + std::string(45, 't') + "\"}";
  json += "]";
  dir_.write("many.json", json);
  // The limit is 102,400 bytes for any one file the process writes. The input is sound, so the
  // failure has to come during writing and not in the checks before it.
  const Ran full = run({"import", "many.json"}, nullptr, 100 << 10);
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(full.out, "");
  EXPECT_EQ(full.err.rfind("corvik: CRVG.DAT - Error: ", 0), 0u) << full.err;
  EXPECT_NE(full.err.find("nothing was imported"), std::string::npos) << full.err;
  EXPECT_EQ(records(), before_);
  // A journal left here would mean that the rollback had not been finished.
  EXPECT_FALSE(fs::exists(dir_.path() / "CRVG.DAT-journal"));

  // The same file without the limit goes through, which shows that its content was not what
  // stopped the first run.
  const Ran roomy = run({"import", "many.json"});
  EXPECT_EQ(roomy.status, 0) << roomy.err;
  EXPECT_EQ(roomy.out, "many.json: 1000 schemes, 1000 added, 0 replaced\n");
  EXPECT_EQ(records().size(), 1003u);
}

// What export writes, import --replace into an empty folder stores byte for byte; exported
// again it is the same text.
TEST_F(SchemeCommands, ExportThenImportIntoAnEmptyFolderGivesTheSameRecords) {
  // Every field at its widest and its extremes, and every byte a text may hold.
  SchemeRecord full;
  // These are the 254 byte values from 1 to 255 without the space.
  std::string bytes;
  for (int b = 1; b < 256; ++b)
    if (b != ' ') bytes += static_cast<char>(b);
  // The position carries on from one field to the next, so the fields hold different stretches of
  // the bytes. A first field 65 wide gets 1 to 31 and then 33 to 66; past the end it starts again
  // at 1.
  std::size_t next = 0;
  for (const schemes::FieldRule& rule : schemes::schemeFieldRules()) {
    if (rule.kind != schemes::FieldRule::Kind::Text) continue;
    std::string value;
    for (std::size_t i = 0; i < rule.width; ++i) value += bytes[next++ % bytes.size()];
    EXPECT_EQ(schemes::storeValue(rule, value, full), "") << rule.name();
  }
  // These three cannot keep arbitrary bytes, because import checks the file name and the two
  // choices. They are set after the loop so that nothing writes over them.
  full.FILENAME = "FULL.HTM";
  full.SWITCH = "NoCreate";
  full.LINKS = "NO";
  full.BORDER = -99;
  full.CELLPADDING = 999;
  full.WIDTH = 9999;
  full.HEIGHT = -999;
  full.ACROSS = 99;
  full.DOWN = 0;
  SchemeRecord blank = scheme("", "BLANK.HTM");  // a blank description comes first
  blank.SWITCH = "";
  // The fixture closed the file, so it is opened again for the two adds. The state::reset() after
  // them releases it for the executable.
  ASSERT_TRUE(CRVG.open());
  add(full);
  add(blank);
  state::reset();

  const Ran exported = run({"export"});
  ASSERT_EQ(exported.status, 0) << exported.err;
  EXPECT_EQ(exported.out, run({"list", "--json"}).out);
  Folder empty;
  const Ran imported = corvik({"-C", empty.path().string(), "import", "--replace", "-"}, elsewhere_.path(), 0,
                              &exported.out);
  ASSERT_EQ(imported.status, 0) << imported.err;
  EXPECT_EQ(imported.out, "standard input: 5 schemes, 5 added, 0 replaced\n");
  // Records were first added in one order and imported in key order, so their numbers may differ.
  // The comparison is of the data in key order, which must be the same to the byte.
  EXPECT_EQ(storedRecords(empty.path() / "CRVG.DAT"), records());
  EXPECT_EQ(records().size(), 5u);
  EXPECT_EQ(corvik({"-C", empty.path().string(), "export"}, elsewhere_.path()).out, exported.out);

  // Imported again over itself with --replace, nothing changes.
  const Ran again = corvik({"-C", empty.path().string(), "import", "--replace", "-"}, elsewhere_.path(), 0,
                           &exported.out);
  // All five descriptions now exist, the blank one included, so each is matched and replaced and
  // none is added a second time.
  EXPECT_EQ(again.out, "standard input: 5 schemes, 0 added, 5 replaced\n");
  EXPECT_EQ(storedRecords(empty.path() / "CRVG.DAT"), records());
}

// A number the form took through its exponent (7e4 typed in four places) is outside what it
// takes as a plain number, and import refuses it by name rather than storing another value.
TEST_F(SchemeCommands, ImportRefusesANumberBeyondTheFormsPlaces) {
  ASSERT_TRUE(CRVG.open());
  SchemeRecord tall = scheme("Tall", "TALL.HTM");
  // Set straight on the record, past the check that a typed or imported value meets, so the file
  // holds a number that export can write and import will not take.
  tall.HEIGHT = 70000;
  add(tall);
  state::reset();
  const Ran exported = run({"export"});
  Folder empty;
  const Ran imported = corvik({"-C", empty.path().string(), "import", "-"}, elsewhere_.path(), 0, &exported.out);
  EXPECT_EQ(imported.status, 1);
  // Export writes in key order, autumn, Cafe, Tall, Winter, which makes Tall the third scheme of
  // the array.
  EXPECT_NE(imported.err.find("scheme 3 (\"Tall\"): HEIGHT: takes a whole number from -999 to 9999"), std::string::npos)
      << imported.err;
  // The two good schemes ahead of it must not be stored either, and no empty CRVG.DAT may be left
  // behind.
  EXPECT_TRUE(empty.names().empty());
}

}  // namespace
