// Start-up from CORVIK10: opening the record files, the title screen and the first-run checks.
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/procedures.h"
#include "build_settings.h"
#include "data/state.h"
#include "runtime/keys.h"
#include "screen/screen.h"
#include "shell/runner.h"
#include "tests/app/app_testing.h"
#include "tests/support/harness.h"

namespace {

using app_testing::lineOf;
using app_testing::RecordingTerminal;
using testing_support::Program;
using testing_support::ScratchDir;
using Outcome = Program::Outcome;

const char* const kFiles[] = {"CRVG.DAT", "CDEF.DAT", "CSYS.DAT"};
const std::string kMenuTitle = "Create HTML Pages From Your Images";
const std::string kTitleBoxLine = "Press Any Key To Continue";

// The backdrop and the title box, as the default build settings fill it.
const std::string kTitleScreen = R"(▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒
▒▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▒
▒▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▒
▒▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▒
▒▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▒
▒▓▓▓▓╔═══════════════════════════════════════════════════════════════════╗▓▓▓▓▓▒
▒▓▓▓▓║              Author   :   The Corvik Project                      ║▓▓▓▓▓▒
▒▓▓▓▓║                           Corvik Project Maintainers              ║▓▓▓▓▓▒
▒▓▓▓▓║                           c/o the project repository              ║▓▓▓▓▓▒
▒▓▓▓▓║                                                                   ║▓▓▓▓▓▒
▒▓▓▓▓║                                                                   ║▓▓▓▓▓▒
▒▓▓▓▓║              Email    :   corvik@example.org                      ║▓▓▓▓▓▒
▒▓▓▓▓║              Home Page:   https://corvik.example.org/             ║▓▓▓▓▓▒
▒▓▓▓▓║                                                                   ║▓▓▓▓▓▒
▒▓▓▓▓║                                                                   ║▓▓▓▓▓▒
▒▓▓▓▓║                                                                   ║▓▓▓▓▓▒
▒▓▓▓▓║                     Press Any Key To Continue                     ║▓▓▓▓▓▒
▒▓▓▓▓╚═══════════════════════════════════════════════════════════════════╝▓▓▓▓▓▒
▒▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▒
▒▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▒
▒▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▒
▒                                   Corvik10                                   ▒
▒                            Version 10.0 June 1999                            ▒
▒                You May Press The F1_Key at All Times For Help                ▒
▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒)";

std::string centred80(const std::string& text) { return scr::centred(text, 80); }

// Creates the three files through the services, with the records asked for, and closes them.
void seedFiles(bool systemRecord, bool defaultsRecord) {
  ASSERT_TRUE(CRVG.create()) << CRVG.errorText();
  ASSERT_TRUE(CDEF.create()) << CDEF.errorText();
  if (defaultsRecord) {
    CDE.FILENAME = "INDEX.HTM";
    CDE.LINKS = "YES";
    ASSERT_TRUE(CDEF.add()) << CDEF.errorText();
  }
  ASSERT_TRUE(CSYS.create()) << CSYS.errorText();
  if (systemRecord) {
    CSY.CWORKING = "/srv/gallery/";
    ASSERT_TRUE(CSYS.add()) << CSYS.errorText();
  }
  state::reset();
}

void sql(const std::string& file, const std::string& statements) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  char* error = nullptr;
  const int rc = sqlite3_exec(db, statements.c_str(), nullptr, nullptr, &error);
  const std::string message = error ? error : "";
  sqlite3_free(error);
  sqlite3_close(db);
  ASSERT_EQ(rc, SQLITE_OK) << message;
}

class StartUp : public ::testing::Test {
 protected:
  void SetUp() override {
    rt::setTerminal(&term_);
    scr::setEndProgramHandler([] { throw scr::ProgramEnded{}; });
    shell::setSearchRoot(dir_.path().string());  // a finder that did search would stay in here
  }
  void TearDown() override { shell::setSearchRoot("/"); }
  Outcome start() { return program_.run(CORVIK10); }

  ScratchDir dir_;
  RecordingTerminal term_;
  Program program_;
};

TEST_F(StartUp, FirstStartOpensEachFileInOrderAndCreatesThem) {
  std::string title;
  // Title box; the finder left with Esc, its notice; the defaults form left with Esc; the menu.
  term_.capture(&title).key(' ').key(key::kEsc).key(' ').key(key::kEsc).key(key::kEsc);
  EXPECT_EQ(start(), Outcome::Returned);

  std::vector<std::pair<std::string, std::uint8_t>> opening;
  for (const auto& line : term_.statusLines())
    if (line.first.find("OPENING FILE") != std::string::npos) opening.push_back(line);
  const std::vector<std::pair<std::string, std::uint8_t>> expected{
      {centred80("OPENING FILE: CRVG.DAT"), 0x07},
      {centred80("OPENING FILE: CDEF.DAT"), 0x07},
      {centred80("OPENING FILE: CSYS.DAT"), 0x07},
  };
  EXPECT_EQ(opening, expected);
  for (const char* f : kFiles) EXPECT_TRUE(dir_.exists(f)) << f;

  // The opening lines are cleared before the title screen; it waits for its key.
  EXPECT_EQ(title.find("OPENING FILE"), std::string::npos);
  EXPECT_NE(title.find(kTitleBoxLine), std::string::npos);

  // After the key: the finder, then the defaults form in add mode, then the main menu.
  const int finder = term_.firstShowing("Find and Configure Programs");
  const int defaults = term_.firstShowing("Default Settings");
  const int menu = term_.firstShowing(kMenuTitle);
  EXPECT_GT(finder, term_.firstShowing(kTitleBoxLine));
  EXPECT_GT(defaults, finder);
  EXPECT_GE(term_.firstShowing("Record will be Added"), defaults);
  EXPECT_GT(menu, defaults);
  EXPECT_EQ(scr::openScreens(), 0);

  // Both records still missing: the next start asks for them again.
  ASSERT_TRUE(CSYS.open());
  EXPECT_FALSE(CSYS.fetch(1));
  EXPECT_EQ(CSYS.errorCode(), 35);
  ASSERT_TRUE(CDEF.open());
  EXPECT_FALSE(CDEF.fetch(1));
  EXPECT_EQ(CDEF.errorCode(), 35);
}

TEST_F(StartUp, TitleScreenPicture) {
  if (std::string(build::kAuthorName) != "The Corvik Project" || std::string(build::kAuthorEmail) != "corvik@example.org")
    GTEST_SKIP() << "the picture is drawn with the default author settings";
  seedFiles(true, true);
  term_.snapshot([](const rt::ScriptTerminal& t) {
    EXPECT_EQ(t.picture(), kTitleScreen);
    EXPECT_EQ(t.attr(1, 1), 0x1F);
    EXPECT_EQ(t.attr(21, 79), 0x1F);
    EXPECT_EQ(t.attr(24, 18), 0x1F);
    EXPECT_EQ(t.attr(6, 6), 0x4F);     // the box's corner
    EXPECT_EQ(t.attr(7, 34), 0x4F);    // the author's name
    EXPECT_EQ(t.attr(18, 74), 0x4F);   // the opposite corner
    EXPECT_EQ(t.attr(18, 75), 0x1F);   // the backdrop right beside it
    EXPECT_FALSE(t.cursor().visible);
  });
  term_.key(' ').key(key::kEsc);
  EXPECT_EQ(start(), Outcome::Returned);
}

// With both records there, every key ends the title box (F1 too: the box has no help) and the
// main menu follows at once, over the backdrop.
TEST_F(StartUp, AnyKeyGoesStraightToTheMenuWhenBothRecordsExist) {
  for (int k : {static_cast<int>(' '), key::kF1, key::kEsc, key::kEnter, key::kCtrlEsc}) {
    SCOPED_TRACE(k);
    state::reset();
    scr::resetScreens();
    term_.frames.clear();
    if (!dir_.exists("CRVG.DAT")) seedFiles(true, true);

    std::string menu;
    term_.key(k).capture(&menu).key(key::kEsc);
    EXPECT_EQ(start(), Outcome::Returned);
    EXPECT_EQ(term_.keysLeft(), 0u);
    EXPECT_NE(lineOf(menu, 5).find(kMenuTitle), std::string::npos);
    EXPECT_EQ(menu.find(kTitleBoxLine), std::string::npos);
    EXPECT_NE(lineOf(menu, 25).find("▒▒▒▒"), std::string::npos);  // the backdrop stays under it
    EXPECT_EQ(term_.firstShowing("Find and Configure Programs"), -1);
    EXPECT_EQ(term_.firstShowing("Default Settings"), -1);
    EXPECT_EQ(CSY.CWORKING.clip(), "/srv/gallery/");  // the record fetched at start-up
  }
}

// A file that exists but cannot be opened halts start-up in the stop window: again after every
// Enter, until Esc ends the program. The title box never shows and the file is left as it was.
TEST_F(StartUp, DamagedFileHaltsInTheStopWindow) {
  std::mt19937 random(7);
  std::string noise(3000, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  struct Case {
    const char* file;
    std::string bytes;
  };
  const Case cases[] = {
      {"CRVG.DAT", noise},
      {"CDEF.DAT", ""},                             // zero bytes
      {"CSYS.DAT", std::string("SQLite format 3", 16) + noise},  // a database header, then garbage
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    state::reset();
    scr::resetScreens();
    term_.frames.clear();
    for (const char* f : kFiles) std::filesystem::remove(dir_.path() / f);
    dir_.write(c.file, c.bytes);

    const std::string message = std::string("Cannot Open ") + c.file + " - Error: INVALID DATA FILE";
    const std::string shown = ("'" + message + "'").substr(0, 46);
    int stops = 0;
    auto stopWindow = [&](const rt::ScriptTerminal& t) {
      ++stops;
      EXPECT_NE(t.row(13).find(shown), std::string::npos) << t.picture();
      EXPECT_NE(t.row(15).find("Press Esc to quit program, Enter to continue"), std::string::npos);
      EXPECT_NE(t.row(25).find(centred80(std::string("OPENING FILE: ") + c.file)), std::string::npos);
    };
    term_.snapshot(stopWindow).key(key::kEnter).snapshot(stopWindow).key(key::kEnter).snapshot(stopWindow).key(key::kEsc);
    EXPECT_EQ(start(), Outcome::ProgramEnded);
    EXPECT_EQ(stops, 3);
    EXPECT_EQ(term_.firstShowing(kTitleBoxLine), -1);
    EXPECT_EQ(dir_.read(c.file), c.bytes);

    // The files before it were opened (created), the ones after it never touched.
    bool before = true;
    for (const char* f : kFiles) {
      if (std::string(f) == c.file) {
        before = false;
        continue;
      }
      EXPECT_EQ(dir_.exists(f), before) << f;
    }
  }
}

// A scheme file whose key index was dropped: the rebuild line in black on light grey, then
// opening goes on in light grey on black with the next file, and the schemes are kept.
TEST_F(StartUp, DroppedKeyIndexIsRebuilt) {
  seedFiles(true, true);
  ASSERT_TRUE(CRVG.open());
  for (const char* d : {"beta", "Alpha", "gamma"}) {
    CRV.DESCRIPTION = d;
    ASSERT_TRUE(CRVG.add()) << CRVG.errorText();
  }
  state::reset();
  sql("CRVG.DAT", "DROP INDEX records_key;");

  std::string menu;
  term_.key(' ').capture(&menu).key(key::kEsc);
  EXPECT_EQ(start(), Outcome::Returned);

  const auto lines = term_.statusLines();
  const std::pair<std::string, std::uint8_t> rebuild{centred80("REBUILDING KEY FILES FOR CRVG.DAT"), 0x70};
  const std::pair<std::string, std::uint8_t> next{centred80("OPENING FILE: CDEF.DAT"), 0x07};
  auto at = std::find(lines.begin(), lines.end(), rebuild);
  ASSERT_NE(at, lines.end());
  EXPECT_EQ(at[-1], (std::pair<std::string, std::uint8_t>{centred80("OPENING FILE: CRVG.DAT"), 0x07}));
  ASSERT_NE(at + 1, lines.end());
  // Row 25 cleared in light grey (or at once written over by the next file's line).
  EXPECT_TRUE(at[1] == next || at[1] == std::make_pair(std::string(80, ' '), std::uint8_t{0x07}));
  EXPECT_NE(std::find(at, lines.end(), next), lines.end());
  EXPECT_NE(menu.find(kMenuTitle), std::string::npos);

  ASSERT_TRUE(CRVG.open()) << CRVG.errorText();
  CRVG.set();
  std::vector<std::string> order;
  while (CRVG.next()) order.push_back(CRV.DESCRIPTION.clip());
  EXPECT_EQ(order, (std::vector<std::string>{"Alpha", "beta", "gamma"}));
}

// A rebuild that meets two equal keys cannot finish: "Cannot Build" in the stop window.
TEST_F(StartUp, RebuildThatFailsHalts) {
  seedFiles(true, true);
  ASSERT_TRUE(CRVG.open());
  CRV.DESCRIPTION = "Harbour";
  ASSERT_TRUE(CRVG.add()) << CRVG.errorText();
  state::reset();
  sql("CRVG.DAT", "DROP INDEX records_key; INSERT INTO records(data, key) SELECT data, key FROM records;");

  std::string stop;
  term_.capture(&stop).key(key::kEnter).key(key::kEsc);
  EXPECT_EQ(start(), Outcome::ProgramEnded);
  EXPECT_NE(lineOf(stop, 13).find("'Cannot Build CRVG.DAT - Error: "), std::string::npos) << stop;
  EXPECT_NE(lineOf(stop, 25).find("REBUILDING KEY FILES FOR CRVG.DAT"), std::string::npos);
  EXPECT_EQ(stop.find(kTitleBoxLine), std::string::npos);
}

}  // namespace
