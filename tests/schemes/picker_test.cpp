// The scheme picker and the entry to the default settings.
#include <string>
#include <vector>

#include "schemes/browse.h"
#include "schemes/procedures.h"
#include "tests/schemes/scheme_files.h"

namespace schemes_test {
namespace {

using Outcome = testing_support::Program::Outcome;
constexpr std::uint8_t kBar = 0x1F;

// A picker list of three schemes whose descriptions sort as they were added, so Alpha, Beta and
// Gamma sit on list rows 1, 2 and 3. The base constructor has created the record files by the time
// addScheme runs. Only Beta carries NoCreate, which lets a test tell its switch from the others'.
class Picker : public SchemeTest {
 protected:
  Picker() {
    addScheme("Alpha");
    addScheme("Beta", "NoCreate");
    addScheme("Gamma");
  }
};

// Builds its own directory and program instead of using the fixture, and creates the scheme file
// only. No key is scripted, and a count of zero keys read shows that the procedure returned
// without waiting for input.
TEST(PickerEmpty, AnEmptyFileReturnsAtOnce) {
  testing_support::ScratchDir dir;
  testing_support::Program program;
  ASSERT_TRUE(CRVG.create());
  EXPECT_EQ(program.run(READ_TABLE), testing_support::Program::Outcome::Returned);
  EXPECT_EQ(program.keys().keysRead(), 0);
  EXPECT_EQ(scr::openScreens(), 0);
}

TEST_F(Picker, InsDelAndCtrlEnterChangeNothing) {
  std::string before, after;
  // Keys are only queued here and are played once run starts, so the captured strings fill during
  // the run. The first picture is taken with the bar moved down, and each pause lets the
  // type-ahead wait end before the next key.
  keys().key(key::kDown).pause(kSettle).capture(&before);
  keys().key(key::kIns).pause(kSettle).key(key::kDel).pause(kSettle).key(key::kCtrlEnter).pause(kSettle);
  keys().capture(&after).key(key::kEsc);

  ACTION = 0;
  EXPECT_EQ(run(READ_TABLE), Outcome::Returned);
  EXPECT_EQ(after, before);
  EXPECT_NE(after.find("Select a Scheme"), std::string::npos);
  EXPECT_EQ(storedDescriptions(), (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
  EXPECT_EQ(ACTION, 0);
}

TEST_F(Picker, TypingMovesTheBarAsInTheSchemeList) {
  int bar = 0;
  std::string description, sw;
  keys().type("g").pause(kSettle).snapshot([&](const rt::ScriptTerminal& t) {
    bar = barRowOn(t, kBar);
    // List row i is screen row 7 + i, so Gamma's row 3 is screen row 10, with the description from
    // column 4 and the switch from column 71.
    description = cells(t, 10, 4, 65);
    sw = cells(t, 10, 71, 8);
  });
  keys().key(key::kEsc);

  browse::resetCounts();
  run(READ_TABLE);
  EXPECT_EQ(bar, 3);
  EXPECT_EQ(browse::locateCount(), 1);
  EXPECT_EQ(description, "Gamma");
  EXPECT_EQ(sw, "Create");
}

TEST_F(Picker, EnterOpensTheCreateAndViewFormOnTheSchemeAndComesBackToTheSameRow) {
  std::string form;
  int bar = 0;
  keys().key(key::kDown).pause(kSettle).key(key::kEnter).capture(&form).key(key::kEsc);
  keys().snapshot([&](const rt::ScriptTerminal& t) { bar = barRowOn(t, kBar); });
  keys().key(key::kEsc);

  EXPECT_EQ(run(READ_TABLE), Outcome::Returned);
  EXPECT_NE(form.find("Description of Scheme"), std::string::npos);
  EXPECT_NE(form.find("Beta"), std::string::npos);
  EXPECT_NE(form.find("NoCreate"), std::string::npos);
  EXPECT_EQ(bar, 2);
}

// A form left without saving leaves ACTION set (here: a delete); the create-and-view form must
// still not act on the picked scheme, where Enter would confirm a delete.
TEST_F(Picker, TheCreateAndViewFormIsOnlyEverAViewer) {
  keys().key(key::kEnter).key(key::kEnter).key(key::kEnter).key(key::kEnter).key(key::kEsc);
  ACTION = 3;
  EXPECT_EQ(run(READ_TABLE), Outcome::Returned);
  EXPECT_EQ(storedDescriptions(), (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
  EXPECT_EQ(ACTION, 3);
}

// F1 on either list, and on a field of the scheme form, names that screen's or field's help.
TEST_F(Picker, HelpNamesTheListAndTheField) {
  struct Case {
    void (*procedure)();
    std::vector<int> before;
    const char* topic;
    int screens;  // how many Ctrl-Esc leave it all
  };
  const Case cases[] = {
      {MAINT_SCHEME, {}, "C2", 1},
      {READ_TABLE, {}, "C4", 1},
      {MAINT_SCHEME, {key::kEnter}, "CFORM", 2},
      {MAINT_SCHEME, {key::kEnter, key::kEnter}, "SWITCH", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.topic);
    std::string shown;
    for (int k : c.before) keys().key(k).pause(kSettle);
    keys().key(key::kF1).capture(&shown).key(key::kEsc);
    // One Ctrl-Esc per open screen: the list alone takes one, the form on top of the list takes
    // two. Too few would leave a window open, which run checks.
    for (int i = 0; i < c.screens; ++i) keys().key(key::kCtrlEsc);
    EXPECT_EQ(run(c.procedure), Outcome::Returned);
    // The blanks around the topic keep it from matching inside a longer word.
    EXPECT_NE(shown.find(std::string(" ") + c.topic + " "), std::string::npos) << shown;
  }
}

// ---- The default scheme -------------------------------------------------------------------

TEST_F(SchemeTest, SetSchemeAddsTheDefaultsFirstAndChangesThemAfterwards) {
  std::string adding, changing;
  keys().capture(&adding).type("INDEX.HTM").key(key::kEnter).key(key::kCtrlEnter);
  EXPECT_EQ(run(SET_SCHEME), Outcome::Returned);
  expectPicture(adding, "defaults_add.txt");
  EXPECT_EQ(ACTION, 0);

  // The description nothing shows survives the change.
  ASSERT_TRUE(CDEF.fetch(1));
  CDE.DESCRIPTION = "kept";
  ASSERT_TRUE(CDEF.rewrite());
  // Emptied so that the second run has to read the record from the file instead of finding it in
  // the buffer.
  clear(CDE);
  keys().snapshot([&](const rt::ScriptTerminal& t) { changing = cells(t, 3, 26, 30); });
  keys().key(key::kEnter).key(key::kCtrlEnd).type("Holiday").key(key::kCtrlEnter);
  EXPECT_EQ(run(SET_SCHEME), Outcome::Returned);
  EXPECT_EQ(changing, "    Record will be Changed");
  EXPECT_EQ(ACTION, 0);

  clear(CDE);
  ASSERT_TRUE(CDEF.fetch(1));
  EXPECT_EQ(CDE.FILENAME.clip(), "INDEX.HTM");
  EXPECT_EQ(CDE.TITLE.clip(), "Holiday");
  EXPECT_EQ(CDE.LINKS.clip(), "YES");
  EXPECT_EQ(CDE.DESCRIPTION.clip(), "kept");
}

TEST_F(SchemeTest, SetSchemeLeftWithEscLeavesTheRequestAndWritesNothing) {
  keys().key(key::kEsc);
  EXPECT_EQ(run(SET_SCHEME), Outcome::Returned);
  EXPECT_EQ(ACTION, 1);
  EXPECT_FALSE(CDEF.fetch(1));
}

TEST_F(SchemeTest, SetSchemeReportsADefaultsFileThatCannotBeRead) {
  // A closed file makes the read fail, unlike an open file without a record, which leads to an
  // add. The box therefore replaces the form, and the picture must not contain the form's title.
  CDEF.close();
  std::string box;
  keys().capture(&box).key(key::kEnter);
  ACTION = 0;
  EXPECT_EQ(run(SET_SCHEME), Outcome::Returned);
  EXPECT_NE(box.find("Trouble with Default file"), std::string::npos);
  EXPECT_EQ(box.find("Default Settings"), std::string::npos);
  EXPECT_EQ(ACTION, 0);
}

}  // namespace
}  // namespace schemes_test
