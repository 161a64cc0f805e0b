// The scheme form and the defaults question at its start.
#include <string>

#include "build_settings.h"
#include "schemes/procedures.h"
#include "tests/schemes/scheme_files.h"

namespace schemes_test {
namespace {

using Outcome = testing_support::Program::Outcome;

// Each test of the form starts on an empty set of record files. runAdd starts the form for a new
// scheme, messageLine reads its status text and stored reads back what was saved. These helpers
// share the global buffers CRV and CDE with the program, so they clear them to keep one step's
// values out of the next.
class SchemeForm : public SchemeTest {
 protected:
  // Neighbouring fields get different values, so a copy that mixes them up shows in the checks.
  // The buffer is cleared after the add, so the program can only get these values from the file.
  static void storeDefaults() {
    clear(CDE);
    CDE.DESCRIPTION = "written by nobody";
    CDE.FILENAME = "INDEX.HTM";
    CDE.TITLE = "My Pictures";
    CDE.BGCOLOR = "#FFFFFF";
    CDE.TEXT = "#000000";
    CDE.LINK = "#0000FF";
    CDE.ALINK = "#FF0000";
    CDE.VLINK = "#800080";
    CDE.BGIMAGE = "BACK.GIF";
    CDE.BORDER = 2;
    CDE.CELLPADDING = 4;
    CDE.CELLSPACING = 3;
    CDE.TBGCOLOR = "#C0C0C0";
    CDE.TBCOLOR = "#808080";
    CDE.WIDTH = 100;
    CDE.HEIGHT = 75;
    CDE.ACROSS = 4;
    CDE.DOWN = 5;
    CDE.LINKS = "YES";
    CDE.URL = "http://example.org/";
    CDE.PATH = "PICS\\";
    CDE.MASK = "*.JPG";
    ASSERT_TRUE(CDEF.add()) << CDEF.errorText();
    clear(CDE);
  }
  // The scheme form as the list opens it for an add.
  Outcome runAdd() {
    clear(CRV);
    CRVG.fetch(0);
    // ACTION 1 asks for an add. It reads 0 after a run that stored the scheme and still 1 after
    // one that was left, which is how the tests tell the two apart.
    ACTION = 1;
    return run(UPD_SCHEME);
  }
  static std::string messageLine(const rt::ScriptTerminal& t) { return cells(t, 3, 26, 30); }
  // Positions the file by the description and reads one record. That read can land on a different
  // scheme when the wanted one is missing, so the description is compared before the copy, and a
  // default SchemeRecord comes back if it differs. CRV is overwritten on the way and left cleared.
  static SchemeRecord stored(const std::string& description) {
    clear(CRV);
    CRV.DESCRIPTION = description;
    CRVG.setFromBuffer();
    SchemeRecord r;
    if (CRVG.next() && CRV.DESCRIPTION.clip() == description) r = CRV;
    clear(CRV);
    return r;
  }
};

// Leaving the description or accepting the form with a taken description refuses it.
TEST_F(SchemeForm, ADuplicateDescriptionIsRefusedByTypingAndByCtrlEnter) {
  for (int completion : {key::kEnter, key::kCtrlEnter}) {
    SCOPED_TRACE(completion);
    addScheme("Alpha");
    std::string message;
    rt::Cursor cursor;
    const int beepsBefore = term().beeps();
    // The n answers the defaults question. ALPHA differs from the stored Alpha in case alone, so
    // the duplicate check has to ignore case. Enter tests it on leaving the field, Ctrl-Enter on
    // accepting the whole form.
    keys().type("n").key(key::kEnter).type("ALPHA").key(completion);
    keys().snapshot([&](const rt::ScriptTerminal& t) {
      message = messageLine(t);
      cursor = t.cursor();
    });
    keys().key(key::kCtrlEsc);

    EXPECT_EQ(runAdd(), Outcome::Returned);
    EXPECT_EQ(message, "    CREATES DUPLICATE ENTRY");
    EXPECT_EQ(cursor.row, 5);
    EXPECT_GT(term().beeps(), beepsBefore);
    EXPECT_EQ(ACTION, 1);
    EXPECT_EQ(storedDescriptions(), std::vector<std::string>{"Alpha"});
    CRVG.create();  // empty again for the next round
  }
}

TEST_F(SchemeForm, AChangeDoesNotCountItsOwnDescription) {
  addScheme("Alpha");
  std::int32_t recno = addScheme("Beta");
  ASSERT_TRUE(CRVG.fetch(recno));
  CRV.LINKS = "NO";
  ASSERT_TRUE(CRVG.rewrite());
  std::string message;
  // Enter leaves the description as it stands. The record being changed already holds Beta, so a
  // check that counted it would refuse the form here.
  keys().key(key::kEnter).snapshot([&](const rt::ScriptTerminal& t) { message = messageLine(t); });
  keys().key(key::kCtrlEnter);

  ASSERT_TRUE(CRVG.fetch(recno));
  ACTION = 2;
  EXPECT_EQ(run(UPD_SCHEME), Outcome::Returned);
  EXPECT_EQ(message, "    Record will be Changed");
  EXPECT_EQ(ACTION, 0);
  EXPECT_EQ(storedDescriptions(), (std::vector<std::string>{"Alpha", "Beta"}));
}

TEST_F(SchemeForm, ABlankFileNameWarnsAndIsStoredAnyway) {
  std::string box;
  // After No Name, one Enter leaves the description, the next passes the switch and the third
  // leaves the file name empty, which brings up the box.
  keys().type("n").key(key::kEnter).type("No Name").key(key::kEnter).key(key::kEnter).key(key::kEnter);
  keys().capture(&box).key(key::kEnter);  // closes the message box
  keys().key(key::kCtrlEnter);

  EXPECT_EQ(runAdd(), Outcome::Returned);
  EXPECT_NE(box.find("System Message"), std::string::npos);
  EXPECT_NE(box.find("Invalid File Name"), std::string::npos);
  EXPECT_EQ(ACTION, 0);
  SchemeRecord r = stored("No Name");
  EXPECT_EQ(r.DESCRIPTION.clip(), "No Name");
  EXPECT_TRUE(r.FILENAME.blank());
  EXPECT_EQ(r.SWITCH.clip(), "Create");
  EXPECT_EQ(r.LINKS.clip(), "YES");
}

TEST_F(SchemeForm, YesCopiesTheDefaultsButNotTheBackgroundImage) {
  storeDefaults();
  std::string question;
  keys().capture(&question).type("y").key(key::kEnter);
  clear(CRV);
  ACTION = 1;

  // Runs the question alone, without the form, so the copied values can be checked in CRV itself.
  EXPECT_EQ(run(SET_DEFAULTS), Outcome::Returned);
  EXPECT_NE(question.find("Do You wish To Set Default Values"), std::string::npos);
  EXPECT_NE(question.find("Y/N"), std::string::npos);
  EXPECT_EQ(ACTION, 1);
  EXPECT_TRUE(ANSWER_YN.blank());
  const SchemeRecord r = CRV;
  // The description stored with the defaults is not copied; a fixed text takes its place. That is
  // why a second add with defaults runs into a duplicate.
  EXPECT_EQ(r.DESCRIPTION.clip(), build::kPlaceholderDescription);
  EXPECT_TRUE(r.BGIMAGE.blank());
  EXPECT_TRUE(r.SWITCH.blank());
  EXPECT_EQ(r.FILENAME.clip(), "INDEX.HTM");
  EXPECT_EQ(r.TITLE.clip(), "My Pictures");
  EXPECT_EQ(r.BGCOLOR.clip(), "#FFFFFF");
  EXPECT_EQ(r.TEXT.clip(), "#000000");
  EXPECT_EQ(r.LINK.clip(), "#0000FF");
  EXPECT_EQ(r.ALINK.clip(), "#FF0000");
  EXPECT_EQ(r.VLINK.clip(), "#800080");
  EXPECT_EQ(r.BORDER, 2);
  EXPECT_EQ(r.CELLPADDING, 4);
  EXPECT_EQ(r.CELLSPACING, 3);
  EXPECT_EQ(r.TBGCOLOR.clip(), "#C0C0C0");
  EXPECT_EQ(r.TBCOLOR.clip(), "#808080");
  EXPECT_EQ(r.WIDTH, 100);
  EXPECT_EQ(r.HEIGHT, 75);
  EXPECT_EQ(r.ACROSS, 4);
  EXPECT_EQ(r.DOWN, 5);
  EXPECT_EQ(r.LINKS.clip(), "YES");
  EXPECT_EQ(r.URL.clip(), "http://example.org/");
  EXPECT_EQ(r.PATH.clip(), "PICS\\");
  EXPECT_EQ(r.MASK.clip(), "*.JPG");
}

TEST_F(SchemeForm, AnAddAnsweredYesShowsTheDefaultsAndStoresThem) {
  storeDefaults();
  std::string form;
  keys().type("y").key(key::kEnter).capture(&form).key(key::kCtrlEnter);

  EXPECT_EQ(runAdd(), Outcome::Returned);
  expectPicture(form, "scheme_form_defaults.txt");
  EXPECT_EQ(ACTION, 0);
  SchemeRecord r = stored(build::kPlaceholderDescription);
  EXPECT_EQ(r.TITLE.clip(), "My Pictures");
  EXPECT_TRUE(r.BGIMAGE.blank());
}

TEST_F(SchemeForm, TheSecondAddWithDefaultsMeetsTheFirstsDescription) {
  storeDefaults();
  keys().type("Y").key(key::kEnter).key(key::kCtrlEnter);
  ASSERT_EQ(runAdd(), Outcome::Returned);
  ASSERT_EQ(ACTION, 0);

  std::string message;
  keys().type("y").key(key::kEnter).key(key::kCtrlEnter);
  keys().snapshot([&](const rt::ScriptTerminal& t) { message = messageLine(t); });
  keys().key(key::kCtrlEsc);
  EXPECT_EQ(runAdd(), Outcome::Returned);
  EXPECT_EQ(message, "    CREATES DUPLICATE ENTRY");
  EXPECT_EQ(ACTION, 1);
  EXPECT_EQ(storedDescriptions(), std::vector<std::string>{build::kPlaceholderDescription});
}

TEST_F(SchemeForm, AnyOtherAnswerLeavesTheFormBlankAndShowsNextTime) {
  storeDefaults();
  std::string form;
  keys().type("x").key(key::kEnter).capture(&form).key(key::kEsc);
  EXPECT_EQ(runAdd(), Outcome::Returned);
  EXPECT_EQ(form.find("INDEX.HTM"), std::string::npos);
  EXPECT_EQ(ACTION, 1);

  char shown = 0;
  // ANSWER_YN keeps the x between the two runs. The second run looks at the answer's cell before
  // any key is played, then a bare Enter accepts the x again.
  keys().snapshot([&](const rt::ScriptTerminal& t) { shown = static_cast<char>(t.ch(13, 40)); });
  keys().key(key::kEnter).key(key::kEsc);
  EXPECT_EQ(runAdd(), Outcome::Returned);
  EXPECT_EQ(shown, 'x');
  EXPECT_EQ(ANSWER_YN.clip(), "x");
  EXPECT_TRUE(storedDescriptions().empty());
}

TEST_F(SchemeForm, YesWithoutADefaultsRecordCreatesItAndTheAddGoesOn) {
  std::string defaults, afterwards;
  // The keys cross three screens: y at the question, then the defaults form because no record
  // exists, then the scheme form. That one opens without copied values, so a description, the
  // switch and a file name follow.
  keys().type("y").key(key::kEnter).capture(&defaults);
  keys().type("DEF.HTM").key(key::kEnter).key(key::kCtrlEnter);
  keys().capture(&afterwards);
  keys().type("Fresh").key(key::kEnter).key(key::kEnter).type("F.HTM").key(key::kEnter);
  keys().key(key::kCtrlEnter);

  EXPECT_EQ(runAdd(), Outcome::Returned);
  EXPECT_NE(defaults.find("Default Settings"), std::string::npos);
  EXPECT_NE(defaults.find("Record will be Added"), std::string::npos);
  EXPECT_NE(afterwards.find("Definition of Output HTML pages"), std::string::npos);
  EXPECT_NE(afterwards.find("Record will be Added"), std::string::npos);
  EXPECT_EQ(afterwards.find("DEF.HTM"), std::string::npos) << "nothing is copied this time";
  EXPECT_EQ(ACTION, 0);

  ASSERT_TRUE(CDEF.fetch(1));
  EXPECT_EQ(CDE.FILENAME.clip(), "DEF.HTM");
  SchemeRecord r = stored("Fresh");
  EXPECT_EQ(r.FILENAME.clip(), "F.HTM");
}

TEST_F(SchemeForm, ADefaultsFileThatCannotBeReadIsReportedAndTheAddGoesOn) {
  CDEF.close();
  std::string box, form;
  // The first Enter answers the question, the second closes the message box, and the form that
  // then opens is left with Esc.
  keys().type("Y").key(key::kEnter).capture(&box).key(key::kEnter).capture(&form).key(key::kEsc);

  EXPECT_EQ(runAdd(), Outcome::Returned);
  EXPECT_NE(box.find("Trouble with Default File"), std::string::npos);
  EXPECT_NE(form.find("Record will be Added"), std::string::npos);
}

}  // namespace
}  // namespace schemes_test
