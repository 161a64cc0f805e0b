// The system settings form: what it shows, and that every way out leaves the system file alone.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/procedures.h"
#include "data/state.h"
#include "runtime/keys.h"
#include "screen/screen.h"
#include "tests/support/harness.h"
#include "tests/support/picture.h"

namespace {

using testing_support::Program;
using testing_support::ScratchDir;
using Outcome = Program::Outcome;
using testing_support::padded;

const std::string kPath78 = "/media/archive/photographs/1999/summer-holiday/harbour-and-old-town/originals/";

const std::string kSettings = padded(R"(

╔══════════════════════════════════════════════════════════════════════════════╗
║                             Your System Settings                             ║
║                            Record will be Changed                            ║
║                                                                              ║
║                               Esc To Return :                                ║
║Working Directory:                                                            ║
║/media/archive/photographs/1999/summer-holiday/harbour-and-old-town/originals/║
║                                                                              ║
║Browser 1:                                                                    ║
║/usr/local/bin/gallery-browser                                                ║
║                                                                              ║
║Browser 2:                                                                    ║
║                                                                              ║
║                                                                              ║
║Browser 3:                                                                    ║
║/opt/viewers/bin/third-browser                                                ║
║                                                                              ║
║Viewer   :                                                                    ║
║/usr/bin/page-viewer                                                          ║
╚══════════════════════════════════════════════════════════════════════════════╝


)");

void fillSettings() {
  CSY.CWORKING = kPath78;
  CSY.CBROWSER = "/usr/local/bin/gallery-browser";
  CSY.CBROWSER2 = "";
  CSY.CBROWSER3 = "/opt/viewers/bin/third-browser";
  CSY.CVIEWER = "/usr/bin/page-viewer";
}

TEST(SystemSettings, ShowsTheBufferWithA78CharacterPathFillingItsField) {
  ASSERT_EQ(kPath78.size(), 78u);
  Program p;
  fillSettings();
  ACTION_MESSAGE = "Record will be Changed";  // left by the last form; shown as it is
  p.term()
      .snapshot([](const rt::ScriptTerminal& t) {
        EXPECT_EQ(t.picture(), kSettings);
        EXPECT_EQ(t.attr(3, 1), 0x3F);    // frame
        EXPECT_EQ(t.attr(9, 80), 0x3F);   // the side line right after the path's last character
        EXPECT_EQ(t.attr(9, 2), 0x0F);    // the setting fields
        EXPECT_EQ(t.attr(9, 79), 0x0F);
        EXPECT_EQ(t.attr(12, 2), 0x0F);
        EXPECT_EQ(t.attr(15, 40), 0x0F);  // a blank setting still shows its field
        EXPECT_EQ(t.attr(7, 48), 0x0F);   // the entry field
        EXPECT_EQ(t.attr(4, 31), 0x4F);   // texts in the window's colours
        EXPECT_EQ(t.attr(8, 2), 0x4F);
      })
      .key(key::kEsc);
  EXPECT_EQ(p.run(MANUAL_SYS), Outcome::Returned);
  EXPECT_EQ(scr::openScreens(), 0);
}

// Whichever way the form is left, it closes, ACTION is 0 (whatever it was) and the system
// file keeps its record, even with a different one in the buffer.
TEST(SystemSettings, EveryWayOutClosesTheFormAndWritesNothing) {
  struct Way {
    const char* name;
    std::vector<int> keys;
    std::string waitField;
  };
  const std::vector<Way> ways{
      {"Esc", {key::kEsc}, ""},
      {"Enter", {key::kEnter}, ""},
      {"Ctrl-Esc", {key::kCtrlEsc}, ""},
      {"Ctrl-Enter", {key::kCtrlEnter}, ""},
      {"a character, then Enter", {'x', key::kEnter}, "x"},
      {"a character, then Esc twice", {'x', key::kEsc, key::kEsc}, ""},
      {"Ctrl-Enter after a character", {'q', key::kCtrlEnter}, "q"},
  };
  ScratchDir dir;
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    Program p;
    ASSERT_TRUE(CSYS.create()) << CSYS.errorText();
    CSY.CWORKING = "/srv/stored/";
    ASSERT_TRUE(CSYS.add()) << CSYS.errorText();
    ASSERT_TRUE(CSYS.close());
    const std::string stored = dir.read("CSYS.DAT");
    ASSERT_TRUE(CSYS.open()) << CSYS.errorText();  // open, with its record current, as after start-up
    ASSERT_TRUE(CSYS.fetch(1));
    fillSettings();  // the buffer no longer matches the record
    ACTION = 2;

    for (int k : way.keys) p.term().key(k);
    EXPECT_EQ(p.run(MANUAL_SYS), Outcome::Returned);
    EXPECT_EQ(p.term().keysRead(), static_cast<int>(way.keys.size()));
    EXPECT_EQ(ACTION, 0);
    EXPECT_EQ(WAIT_FIELD.clip(), way.waitField);
    EXPECT_EQ(scr::openScreens(), 0);

    ASSERT_TRUE(CSYS.fetch(1));
    EXPECT_EQ(CSY.CWORKING.clip(), "/srv/stored/");
    state::reset();
    EXPECT_EQ(dir.read("CSYS.DAT"), stored);
  }
}

// The first Esc after typing only undoes the typing; the form stays open.
TEST(SystemSettings, FirstEscAfterTypingKeepsTheFormOpen) {
  Program p;
  p.term().type("z").key(key::kEsc).snapshot([](const rt::ScriptTerminal& t) {
    EXPECT_NE(t.row(4).find("Your System Settings"), std::string::npos);
    EXPECT_EQ(t.ch(7, 48), ' ');
  });
  EXPECT_EQ(p.run(MANUAL_SYS), Outcome::ScriptEnded);
}

}  // namespace
