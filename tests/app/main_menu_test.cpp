// The main menu: its picture, where the bar goes, and that every way out ends it at once.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/procedures.h"
#include "data/state.h"
#include "runtime/keys.h"
#include "screen/screen.h"
#include "shell/runner.h"
#include "tests/support/harness.h"
#include "tests/support/picture.h"

namespace {

using testing_support::Program;
using testing_support::ScratchDir;
using Outcome = Program::Outcome;
using testing_support::padded;

const std::string kMenu = padded(R"(


               ┌────────────────────────────────────────────────┐
               │       Create HTML Pages From Your Images       │
               ├────────────────────────────────────────────────┤
               │                                                │
               │         1...Define HTML Schemes                │
               │                                                │
               │         2...Create and View_HTML Page          │
               │                                                │
               │         3...Set Default Scheme                 │
               │                                                │
               │         4...Auto Set Paths and Programs        │
               │                                                │
               │         5...Manual Access To System File       │
               │                                                │
               │                      Exit                      │
               └────────────────────────────────────────────────┘





)");

// Screen row and column where each item's text starts.
constexpr int kItemAt[6][2] = {{8, 26}, {10, 26}, {12, 26}, {14, 26}, {16, 26}, {18, 39}};

// The items (1 to 6) drawn in another colour than the window's: the bar.
std::vector<int> barOn(const rt::ScriptTerminal& t) {
  std::vector<int> on;
  for (int i = 0; i < 6; ++i)
    if (t.attr(kItemAt[i][0], kItemAt[i][1]) != 0x1F) on.push_back(i + 1);
  return on;
}

class MainMenu : public ::testing::Test {
 protected:
  void SetUp() override { shell::setSearchRoot(dir_.path().string()); }
  void TearDown() override { shell::setSearchRoot("/"); }
  ScratchDir dir_;
  Program program_;
};

TEST_F(MainMenu, OpensOnTheFirstItemAndTypingMovesTheBarWithoutChoosing) {
  auto& t = program_.term();
  t.snapshot([](const rt::ScriptTerminal& s) {
     EXPECT_EQ(s.picture(), kMenu);
     EXPECT_EQ(barOn(s), std::vector<int>{1});
     EXPECT_EQ(s.attr(4, 16), 0x4F);   // frame corner
     EXPECT_EQ(s.attr(6, 40), 0x4F);   // separator
     EXPECT_EQ(s.attr(10, 65), 0x4F);  // right side
     EXPECT_EQ(s.attr(5, 24), 0x1F);   // title
     EXPECT_EQ(s.attr(10, 17), 0x1F);
     EXPECT_FALSE(s.cursor().visible);
   })
      .type("4")
      .snapshot([](const rt::ScriptTerminal& s) {
        EXPECT_EQ(s.picture(), kMenu);  // nothing ran
        EXPECT_EQ(barOn(s), std::vector<int>{4});
      })
      .type("7")  // starts no item
      .snapshot([](const rt::ScriptTerminal& s) {
        EXPECT_EQ(barOn(s), std::vector<int>{4});
        EXPECT_EQ(s.beeps(), 1);
      })
      .type("E")
      .snapshot([](const rt::ScriptTerminal& s) { EXPECT_EQ(barOn(s), std::vector<int>{6}); })
      .type("1")
      .snapshot([](const rt::ScriptTerminal& s) { EXPECT_EQ(barOn(s), std::vector<int>{1}); })
      .key(key::kEsc);
  EXPECT_EQ(program_.run(CRV_MAIN), Outcome::Returned);
  EXPECT_EQ(scr::openScreens(), 0);
}

// Every way out of the menu ends it at once: no question, no further key read.
TEST_F(MainMenu, EveryWayOutReturnsAtOnce) {
  const std::vector<std::pair<const char*, std::vector<int>>> ways{
      {"Esc", {key::kEsc}},
      {"Ctrl-Esc", {key::kCtrlEsc}},
      {"e then Enter", {'e', key::kEnter}},
      {"End then Enter", {key::kEnd, key::kEnter}},
      {"End then Ctrl-Enter", {key::kEnd, key::kCtrlEnter}},
      {"Down on Exit", {key::kDown, key::kDown, key::kDown, key::kDown, key::kDown, key::kDown}},
      {"Up on the first item, then Esc", {key::kUp, key::kEsc}},
  };
  for (const auto& [name, keys] : ways) {
    SCOPED_TRACE(name);
    Program p;
    for (int k : keys) p.term().key(k);
    EXPECT_EQ(p.run(CRV_MAIN), Outcome::Returned);
    EXPECT_EQ(p.term().keysRead(), static_cast<int>(keys.size()));
    EXPECT_EQ(scr::openScreens(), 0);
  }
}

// A called procedure returns to the menu with the bar on its item; the keys that left the
// procedure are not the menu's.
TEST_F(MainMenu, ReturnsFromTheChosenItemWithTheBarOnIt) {
  CSY.CWORKING = "/srv/gallery/";
  auto& t = program_.term();
  t.type("5")
      .key(key::kEnter)
      .snapshot([](const rt::ScriptTerminal& s) {
        EXPECT_NE(s.row(4).find("Your System Settings"), std::string::npos) << s.picture();
        EXPECT_NE(s.row(9).find("/srv/gallery/"), std::string::npos);
      })
      .key(key::kEsc)
      .snapshot([](const rt::ScriptTerminal& s) {
        EXPECT_EQ(s.picture(), kMenu);
        EXPECT_EQ(barOn(s), std::vector<int>{5});
      })
      .key(key::kEnter)
      .key(key::kCtrlEsc)  // Ctrl-Esc in the settings form closes only the form
      .snapshot([](const rt::ScriptTerminal& s) {
        EXPECT_EQ(s.picture(), kMenu);
        EXPECT_EQ(barOn(s), std::vector<int>{5});
      })
      .key(key::kEsc);
  EXPECT_EQ(program_.run(CRV_MAIN), Outcome::Returned);
  EXPECT_EQ(t.keysLeft(), 0u);
}

// Item 4 runs the program finder only on Enter; left with Esc, the finder returns to the menu
// with item 4 still under the bar.
TEST_F(MainMenu, FinderRunsOnEnterAndReturnsToItsItem) {
  auto& t = program_.term();
  t.type("4")
      .key(key::kEnter)
      .snapshot([](const rt::ScriptTerminal& s) {
        EXPECT_NE(s.picture().find("Find and Configure Programs"), std::string::npos) << s.picture();
      })
      .key(key::kEsc)  // leaves the finder before any search, with its notice
      .key(' ')
      .snapshot([](const rt::ScriptTerminal& s) {
        EXPECT_EQ(s.picture(), kMenu);
        EXPECT_EQ(barOn(s), std::vector<int>{4});
      })
      .key(key::kEsc);
  EXPECT_EQ(program_.run(CRV_MAIN), Outcome::Returned);
  EXPECT_EQ(t.keysLeft(), 0u);
}

}  // namespace
