// The field cycle: completion, moving back, alerted keys, the automatic pass, menus, pauses and
// list bars, and the menu cycle.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "runtime/help.h"
#include "screen/menu.h"
#include "screen/screen.h"
#include "tests/screen/screen_test_util.h"
#include "tests/support/harness.h"

using namespace scr;
using screen_test::cells;
using screen_test::screenDef;
namespace k = key;

namespace {

// Window at row 3, column 11: field 1 control, 2 entry a, 3 entry b (required, reverse),
// 4 menu m, 5 control.
struct Fixture {
  // def() ties the screen's fields to these variables, so a Fixture has to outlive the OpenScreen
  // made from it. The starting texts are what the typing tests overwrite.
  Str<10> a{"alpha"};
  Str<10> b{"beta"};
  Str<20> m;
  // Has to be set before def() is called, as the menu tests do to make the menu required.
  Attr menuAttr;
  // Positions inside the window count from 1, so window row 2, column 2 is screen row 4, column
  // 12. The snapshots of entry a read there, and those of entry b one row lower.
  ScreenDef def() {
    Attr bAttr;
    bAttr.required = true;
    bAttr.reverse = true;
    return screenDef(Size{8, 40}, Pos{3, 11}, 0x1F,
                     {
                         Control{{1, 1}},
                         Entry{{2, 2}, a, Picture::text(10), "AHELP", {}, 0x0F, 0},
                         Entry{{3, 2}, b, Picture::text(10), "", bAttr, 0x0F, 0},
                         Menu{{4, 2}, m, {{{4, 2}, "Red"}, {{5, 2}, "Green"}, {{6, 2}, "Blue"}, {{7, 2}, "  Grey"}}, "", menuAttr, 0x70},
                         Control{{1, 1}},
                     },
                     "SCREENHELP");
  }
};

struct Result {
  // selected is the field the next accept() begins with, not the one just completed; after the
  // last field it is one higher than the last number. choice is the menu item counted from 1, or 0
  // when none was chosen.
  int field, key, selected, choice;
  bool operator==(const Result&) const = default;
};
// Lets googletest print the four numbers by name when a comparison fails, instead of the raw bytes
// of the struct.
std::ostream& operator<<(std::ostream& o, const Result& r) {
  return o << "{field " << r.field << ", key " << r.key << ", selected " << r.selected << ", choice " << r.choice << "}";
}
// The four values are read right after accept(), because the next call replaces them.
Result accepted(OpenScreen& s) {
  s.accept();
  return {s.field(), s.keyCode(), s.selected(), s.choice()};
}

}  // namespace

TEST(FieldCycle, CompletionGoesForwardAndControlEntriesCompleteAtOnce) {
  testing_support::Program p;
  Fixture f;
  p.keys().type("x").key(k::kEnter).key(k::kDown);
  p.run([&] {
    OpenScreen s(f.def());
    EXPECT_EQ(s.selected(), 1);
    // A control field reads no key, so the queued "x" is still there for entry a.
    EXPECT_EQ(accepted(s), (Result{1, 0, 2, 0}));  // nothing pressed yet
    EXPECT_EQ(accepted(s), (Result{2, k::kEnter, 3, 0}));
    // Typing starts at the first character and overwrites: "x" on "alpha" gives "xlpha".
    EXPECT_EQ(f.a.clip(), "xlpha");
    EXPECT_EQ(accepted(s), (Result{3, k::kDown, 4, 0}));
  });
}

TEST(FieldCycle, UpAndEscWalkBackWithoutReturningUntilTheFirstField) {
  testing_support::Program p;
  Fixture f;
  std::string afterEsc;
  p.keys()
      .type("zz").key(k::kUp)                 // field 3: typing dropped, back to field 2
      .type("q").key(k::kEsc)                 // field 2: typing dropped, stays
      .snapshot([&](const rt::ScriptTerminal& t) { afterEsc = cells(t, 4, 12, 10); })
      .key(k::kEsc);                          // untouched: back to field 1, which returns
  p.run([&] {
    OpenScreen s(f.def());
    s.select(3);
    // A single accept() covers the walk through fields 3, 2 and 1. Going backward, the entries do
    // not return to the caller; the control field does, with the Esc that led to it.
    EXPECT_EQ(accepted(s), (Result{1, k::kEsc, 2, 0}));
  });
  EXPECT_EQ(afterEsc, "alpha     ");
  EXPECT_EQ(f.a.clip(), "alpha");
  EXPECT_EQ(f.b.clip(), "beta");
  EXPECT_EQ(p.term().keysLeft(), 0u);
}

TEST(FieldCycle, AlertedKeyEndsAnyFieldAsIfByEnterWithItsCode) {
  testing_support::Program p;
  Fixture f;
  // The first Ctrl-Esc ends entry a after typing, the second ends the menu after its bar has
  // moved, and the third comes when the key is no longer alerted.
  p.keys().type("new").key(k::kCtrlEsc).key(k::kDown).key(k::kCtrlEsc).key(k::kCtrlEsc);
  p.run([&] {
    OpenScreen s(f.def());
    s.alert(k::kCtrlEsc);
    s.select(2);
    EXPECT_EQ(accepted(s), (Result{2, k::kCtrlEsc, 3, 0}));
    EXPECT_EQ(f.a.clip(), "newha");  // stored as by Enter
    // Skips entry b, which would otherwise be next and would take the keys meant for the menu.
    s.select(4);
    EXPECT_EQ(accepted(s), (Result{4, k::kCtrlEsc, 5, 0}));  // a menu: no choice
    EXPECT_EQ(f.m.clip(), "");
    s.alertClear();
    s.select(2);
    s.accept();  // Ctrl-Esc is an ordinary key now: beeps; the script ends
  });
  EXPECT_EQ(p.term().beeps(), 1);
}

TEST(FieldCycle, RequiredRefusesBlankAndReverseHighlightWhileSelected) {
  testing_support::Program p;
  Fixture f;
  std::uint8_t editing = 0;
  // Ctrl-Home empties entry b, and Enter on the blank field is refused with a beep. The snapshot
  // therefore sees the field still selected, at screen row 5, column 12.
  p.keys().key(k::kCtrlHome).key(k::kEnter).snapshot([&](const rt::ScriptTerminal& t) { editing = t.attr(5, 12); })
      .type("ok").key(k::kEnter);
  p.run([&] {
    OpenScreen s(f.def());
    s.select(3);
    // One accept() spans both Enters: the refused one does not reach the caller.
    EXPECT_EQ(accepted(s), (Result{3, k::kEnter, 4, 0}));
    refresh();
  });
  EXPECT_EQ(p.term().beeps(), 1);
  EXPECT_EQ(f.b.clip(), "ok");
  EXPECT_EQ(editing, 0x70);  // white on black swapped (the bright bit does not carry to the background)
}

TEST(FieldCycle, LeftJustifyDisplayAndUpdate) {
  testing_support::Program p;
  Str<8> v("x");
  Attr left;
  left.leftJustify = true;
  // In insert mode the two blanks push the x to the right instead of overwriting it, so the field
  // holds leading blanks when Enter completes it.
  left.insert = true;
  p.keys().keys({k::kShiftSpace, k::kShiftSpace, k::kEnter});
  p.run([&] {
    OpenScreen s(screenDef(Size{3, 20}, Pos{1, 1}, 0x07, {Entry{{2, 2}, v, Picture::text(8), "", left, kWindowColour, 0}}));
    s.accept();
    EXPECT_EQ(v.clip(), "x");  // inserted blanks before it, moved back to the left edge
    v = "shown";
    // display() carries the variable to the field, the opposite way to update() below. "gone" is
    // assigned without it, so the field still holds "shown".
    s.display();
    refresh();
    EXPECT_EQ(cells(p.term(), 2, 2, 8), "shown   ");
    v = "gone";
    s.update();  // the field's contents go back into the variable
    EXPECT_EQ(v.clip(), "shown");
  });
}

TEST(FieldCycle, HelpOfTheFieldElseTheScreen) {
  testing_support::ScratchDir dir;
  dir.write("CORVIK10.AST", "[AHELP]\nhelp of field a\n[SCREENHELP]\nhelp of the screen\n");
  testing_support::Program p;
  rt::nameHelpFile("CORVIK10.AST");
  Fixture f;
  std::string first, second;
  // Entry a names its own topic. Entry b names none, so its Shift-F1 falls back to the topic of
  // the screen. The Esc after each help closes the help and not the field.
  p.keys().key(k::kF1).capture(&first).key(k::kEsc).key(k::kEnter).key(k::kShiftF1).capture(&second).key(k::kEsc).key(k::kEnter);
  p.run([&] {
    OpenScreen s(f.def());
    s.select(2);
    EXPECT_EQ(accepted(s).field, 2);
    EXPECT_EQ(accepted(s).field, 3);
  });
  EXPECT_NE(first.find("help of field a"), std::string::npos);
  EXPECT_NE(second.find("help of the screen"), std::string::npos);
  EXPECT_EQ(p.term().keysLeft(), 0u);
}

// ---- The automatic pass -------------------------------------------------------------------------

TEST(AutomaticPass, CompletesEachFieldWithKeyCodeZeroUntilACheckSelects) {
  testing_support::Program p;
  Fixture f;
  // Places the menu's bar on its third item, which the pass later chooses without a key.
  f.m = "Blue";
  std::vector<Result> seen;
  p.keys().key(k::kCtrlEnter).type("fixed").key(k::kEnter).key(k::kCtrlEnter);
  p.run([&] {
    OpenScreen s(f.def());
    s.alert(k::kCtrlEnter);
    bool refused = false;
    s.select(2);
    for (;;) {
      s.accept();
      seen.push_back({s.field(), s.keyCode(), s.selected(), s.choice()});
      if (s.keyCode() == k::kCtrlEnter) {
        s.update();
        // The order matters: select() ends a running pass, as the check further down relies on, so
        // the field is selected before selectAuto() starts one. update() comes first so that the
        // variables hold what the fields show.
        s.select(s.field());
        s.selectAuto();
        EXPECT_TRUE(s.autoPass());
        continue;
      }
      // Plays the part of a validation that fails once. Selecting the same field again stops the
      // pass, and the next accept() waits there for "fixed" and Enter.
      if (s.field() == 3 && !refused) {  // the check refuses b once
        refused = true;
        s.select(3);
        EXPECT_FALSE(s.autoPass());
      }
      // The last field ends the loop; without this the cycle would go on past it.
      if (s.field() == 5) return;
    }
  });
  // The first Ctrl-Enter starts the pass at field 2, which completes again with key 0. After the
  // refusal at field 3 the second Ctrl-Enter, now on the menu, starts another pass that runs to
  // the end.
  EXPECT_EQ(seen, (std::vector<Result>{
                      {2, k::kCtrlEnter, 3, 0},
                      {2, 0, 3, 0},      // the pass starts with the current field
                      {3, 0, 4, 0},      // refused: the pass stops, field 3 waits for keys
                      {3, k::kEnter, 4, 0},
                      {4, k::kCtrlEnter, 5, 0},
                      {4, 0, 5, 3},      // the menu chooses its highlighted item
                      {5, 0, 6, 3},
                  }));
  EXPECT_EQ(f.b.clip(), "fixed");
  EXPECT_EQ(f.m.clip(), "Blue");
}

TEST(AutomaticPass, StopsAtAFieldThatNeedsAKey) {
  testing_support::Program p;
  Str<4> v("v");
  p.keys().key('z');
  p.run([&] {
    // The entry can complete without a key, the pause cannot, so the pass has to end in the middle
    // of the screen.
    OpenScreen s(screenDef(Size{3, 20}, Pos{1, 1}, 0x07,
                           {Entry{{1, 1}, v, Picture::text(4), "", {}, kWindowColour, 0}, Pause{{1, 1}}, Control{{1, 1}}}));
    s.selectAuto();
    EXPECT_EQ(accepted(s), (Result{1, 0, 2, 0}));
    EXPECT_EQ(accepted(s), (Result{2, 'z', 3, 0}));  // the pause waited for its key
    EXPECT_FALSE(s.autoPass());
  });
}

// ---- Menus --------------------------------------------------------------------------------------

TEST(MenuKeys, MovingChoosingAndLeaving) {
  struct Case {
    const char* name;
    bool required;
    const char* start;  // the menu variable
    // For 'g', 'G', 'g' the bar starts on Red and goes to Green, then to "  Grey", whose leading
    // blanks are ignored, then round to Green again, so Enter returns choice 2.
    std::vector<int> keys;
    // A menu left without a choice has choice 0 and keeps its variable. When it is required, Down
    // on the last item chooses that item, while Tab goes round to the first.
    Result want;
    const char* value;  // the variable afterwards
    int beeps;
  } cases[] = {
      {"enter chooses the item under the bar", false, "", {k::kDown, k::kDown, k::kEnter}, {4, k::kEnter, 5, 3}, "Blue", 0},
      {"the bar starts on the variable's item", false, "Green", {k::kEnter}, {4, k::kEnter, 5, 2}, "Green", 0},
      {"down on the last leaves forward", false, "  Grey", {k::kDown}, {4, k::kDown, 5, 0}, "  Grey", 0},
      {"down on the last chooses when required", true, "", {k::kEnd, k::kDown}, {4, k::kDown, 5, 4}, "  Grey", 0},
      {"tab past the last leaves forward", false, "", {k::kTab, k::kTab, k::kTab, k::kTab}, {4, k::kTab, 5, 0}, "", 0},
      {"tab past the last wraps when required", true, "", {k::kEnd, k::kTab, k::kEnter}, {4, k::kEnter, 5, 1}, "Red", 0},
      {"shift-tab before the first wraps when required", true, "", {k::kShiftTab, k::kEnter}, {4, k::kEnter, 5, 4}, "  Grey", 0},
      {"home and end", false, "Blue", {k::kHome, k::kEnter}, {4, k::kEnter, 5, 1}, "Red", 0},
      {"a character moves onward, blanks ignored, and wraps", false, "", {'g', 'G', 'g', k::kEnter}, {4, k::kEnter, 5, 2}, "Green", 0},
      {"a character that starts no item beeps", false, "", {'x', k::kEnter}, {4, k::kEnter, 5, 1}, "Red", 1},
      {"left and right with no item beside beep", false, "", {k::kLeft, k::kRight, k::kEnter}, {4, k::kEnter, 5, 1}, "Red", 2},
  };
  for (const Case& c : cases) {
    testing_support::Program p;
    Fixture f;
    // Set on the fixture before def() builds the screen from it.
    f.menuAttr.required = c.required;
    f.m = c.start;
    for (int code : c.keys) p.keys().key(code);
    Result got{};
    p.run([&] {
      OpenScreen s(f.def());
      s.select(4);
      got = accepted(s);
    });
    EXPECT_EQ(got, c.want) << c.name;
    EXPECT_EQ(f.m.clip(), c.value) << c.name;
    EXPECT_EQ(p.term().beeps(), c.beeps) << c.name;
    // Shows that the whole script was needed: a menu that completed on an earlier key would leave
    // the rest unread.
    EXPECT_EQ(p.term().keysLeft(), 0u) << c.name;
  }
}

TEST(MenuKeys, UpFromTheFirstItemShiftTabAndEscLeaveBackward) {
  for (int leave : {k::kUp, k::kShiftTab, k::kEsc}) {
    testing_support::Program p;
    Fixture f;
    f.m = "Green";
    p.keys().key(k::kUp).key(leave).key(k::kEnter);  // Up moves to Red, then leave from there
    Result got{};
    p.run([&] {
      OpenScreen s(f.def());
      s.select(4);
      got = accepted(s);  // back in entry b, completed there with Enter
    });
    // Leaving backward does not return from accept(); entry b takes over and its Enter does. The
    // variable keeps Green although the bar had already moved to Red.
    EXPECT_EQ(got, (Result{3, k::kEnter, 4, 0})) << leave;
    EXPECT_EQ(f.m.clip(), "Green") << leave;
  }
}

TEST(MenuKeys, ArrowsFollowTheItemsOnTheScreen) {
  testing_support::Program p;
  Str<10> v;
  // A grid:   One   Two
  //           Three
  p.keys().keys({k::kRight, k::kDown, k::kEnter});
  int choice = 0;
  std::uint8_t bar = 0, other = 0;
  p.keys();
  p.run([&] {
    OpenScreen s(screenDef(Size{4, 30}, Pos{1, 1}, 0x1F,
                           {Menu{{1, 1}, v, {{{2, 2}, "One"}, {{2, 12}, "Two"}, {{3, 2}, "Three"}}, "", {}, 0x70}}));
    s.accept();
    choice = s.choice();
    // The attributes are read straight from the terminal while the program runs, so the screen has
    // to be sent there first.
    refresh();
    bar = p.term().attr(3, 2);
    other = p.term().attr(2, 2);
  });
  EXPECT_EQ(choice, 3);
  EXPECT_EQ(v.clip(), "Three");
  EXPECT_EQ(bar, 0x70);    // the bar stays on the chosen item
  EXPECT_EQ(other, 0x1F);
}

// ---- Pauses and list bars -----------------------------------------------------------------------

TEST(PointField, CompletesOnEveryKeyAndDrawsTheBarOnItsRow) {
  testing_support::Program p;
  // The field is given the address of this number, counted from 1, so it must stay alive as long
  // as the screen.
  int index = 2;
  std::uint8_t onBar = 0, offBar = 0;
  p.keys().snapshot([&](const rt::ScriptTerminal& t) {
    onBar = t.attr(4, 3);
    offBar = t.attr(5, 3);
  }).keys({k::kDown, 'a'});
  p.run([&] {
    OpenScreen s(screenDef(Size{10, 30}, Pos{2, 2}, 0x1F, {Point{{2, 2}, 20, 5, &index, 0x4F}}));
    EXPECT_EQ(accepted(s), (Result{1, k::kDown, 2, 0}));
    refresh();
    EXPECT_EQ(p.term().attr(4, 3), 0x1F);  // taken off again
    // Completing the one field made 2 the selected one, so it has to be selected again before it
    // can read the next key.
    s.select(1);
    EXPECT_EQ(accepted(s).key, 'a');
  });
  EXPECT_EQ(onBar, 0x4F);  // window row 2 + index 2 - 1 = 3, screen row 4
  EXPECT_EQ(offBar, 0x1F);
}

// ---- The menu cycle -----------------------------------------------------------------------------

namespace {
struct MenuFixture {
  // Starts with a text that matches none of the items, so the menu has to cope with a variable it
  // did not set.
  Str<32> choice{"left over"};
  std::vector<int> calls;  // the items whose action ran, in order
  // An item's action: noted, and a key read inside the called procedure.
  std::function<void()> action(int item) {
    // The lambda keeps a pointer to the fixture, which must therefore stay in place until the menu
    // cycle has ended.
    return [this, item] {
      calls.push_back(item);
      // A window of its own, closed when the lambda returns. ask() takes one key, so a script
      // needs one extra key, here Esc, for each item it runs.
      OpenScreen inner(screenDef(Size{3, 10}, Pos{1, 1}, 0x07));
      ask();
    };
  }
  ScreenDef def() {
    Attr required;
    required.required = true;
    // The text has no field number, so the controls are fields 1 and 2 and the menu is 3. "Exit"
    // has no action, which is what ends the cycle when it is chosen.
    return screenDef(Size{8, 30}, Pos{4, 16}, 0x1F,
                     {Text{{1, 2}, "Menu"}, Control{{1, 20}}, Control{{1, 20}},
                      Menu{{1, 20}, choice, {{{3, 3}, "1...First", action(1)}, {{4, 3}, "2...Second", action(2)}, {{6, 10}, "Exit"}}, "", required, kWindowColour}});
  }
};
std::vector<int> runCycle(MenuFixture& f, testing_support::Program& p) {
  p.run([&] {
    // The screen is closed at the end of this lambda, before run() returns, so the caller can
    // check that none is left open.
    OpenScreen s(f.def());
    runMenu(s);
  });
  return f.calls;
}
}  // namespace

TEST(MenuCycle, ChoosesCallsAndComesBackOnTheChosenItem) {
  testing_support::Program p;
  MenuFixture f;
  // Read at screen row 7, column 18: item 2 begins at row 3 + 4 and column 15 + 3.
  std::uint8_t highlight = 0;
  // '2' Enter runs item 2; Esc inside it is its own; back on the menu the bar is on item 2;
  // Down twice reaches Exit and chooses it (the menu is required).
  p.keys().type("2").key(k::kEnter).key(k::kEsc)
      .snapshot([&](const rt::ScriptTerminal& t) { highlight = t.attr(7, 18); })
      .keys({k::kDown, k::kDown});
  EXPECT_EQ(runCycle(f, p), (std::vector<int>{2}));
  EXPECT_EQ(highlight, 0x71);  // the window colour reversed
  EXPECT_EQ(p.term().keysLeft(), 0u);
  EXPECT_EQ(openScreens(), 0);
}

TEST(MenuCycle, WaysOut) {
  struct Case {
    const char* name;
    // An item that runs consumes the key after its Enter. In the Up case, Up leads back to the
    // menu, Enter runs item 1, Esc ends that item, 'e' finds Exit and Enter chooses it.
    std::vector<int> keys;
    // Empty where the menu is left without an action. For Ctrl-Esc the bar is already on item 2,
    // and that item still must not run.
    std::vector<int> calls;
  } cases[] = {
      {"esc leaves through both control fields", {k::kEsc}, {}},
      {"ctrl-esc leaves at once", {k::kDown, k::kCtrlEsc}, {}},
      {"exit", {k::kEnd, k::kEnter}, {}},
      {"up on the first item comes straight back", {k::kUp, k::kEnter, k::kEsc, 'e', k::kEnter}, {1}},
      {"ctrl-enter chooses the highlighted item", {k::kDown, k::kCtrlEnter, k::kEsc, k::kEnd, k::kCtrlEnter}, {2}},
  };
  for (const Case& c : cases) {
    testing_support::Program p;
    MenuFixture f;
    for (int code : c.keys) p.keys().key(code);
    EXPECT_EQ(runCycle(f, p), c.calls) << c.name;
    EXPECT_EQ(p.term().keysLeft(), 0u) << c.name;
  }
}

// ---- Finding fields and display strings ---------------------------------------------------------

TEST(FieldLookup, ByVariableAndByName) {
  testing_support::Program p;
  Str<10> a, b, elsewhere;  // three variables of one width: only the one itself is found
  Str<10> row;
  p.run([&] {
    OpenScreen s(screenDef(Size{8, 40}, Pos{3, 11}, 0x1F,
                           {Text{{1, 1}, "x"}, Control{{1, 1}}, Control{{1, 2}, "start"},
                            Entry{{2, 2}, a, Picture::text(10), "", {}, 0x0F, 0},
                            Menu{{4, 2}, b, {{{4, 2}, "Red"}}, "", {}, 0x70},
                            Repeat{.count = 2, .rowStep = 1, .elements = 2},
                            Entry{{5, 2}, row, Picture::text(10), "", {}, 0x0F, 0}, Pause{{5, 20}, "row end"},
                            Pause{{1, 3}, "stop"}}));
    EXPECT_EQ(s.fieldOn(a), 3);
    EXPECT_EQ(s.fieldOn(b), 4);  // a menu too
    EXPECT_EQ(s.fieldOn(elsewhere), 0);
    // An empty Var belongs to no field and must not match one that has no variable, such as the
    // controls.
    EXPECT_EQ(s.fieldOn(Var{}), 0);
    EXPECT_EQ(s.fieldOn(row), 5);           // a repeated element: its first copy
    EXPECT_EQ(s.fieldNamed("row end"), 6);
    EXPECT_EQ(s.fieldNamed("start"), 2);
    // Both copies of a repeated group are numbered: entry and pause give fields 5 and 6, then 7
    // and 8, so the pause after them is field 9.
    EXPECT_EQ(s.fieldNamed("stop"), 9);
    EXPECT_EQ(s.fieldNamed(""), 0);         // the unnamed control before it is no match
    // Names have to match in full; the beginning of "start" is not enough.
    EXPECT_EQ(s.fieldNamed("star"), 0);
  });
}

TEST(DisplayStrings, SetByNameAndRefreshedFromTheirVariables) {
  testing_support::Program p;
  Str<6> shown{"one"};
  std::string before, after;
  p.run([&] {
    OpenScreen s(screenDef(Size{6, 30}, Pos{1, 1}, 0x1F,
                           {Display{.at = {1, 1}, .width = 6, .name = "msg"}, Display{.at = {2, 1}, .width = 6, .var = shown},
                            Display{.at = {3, 1}, .width = 6, .name = "other"}}));
    // Set in the reverse of their order on the screen, so the text has to find its place by name.
    s.setDisplay("other", "kept");
    s.setDisplay("msg", "hello");
    s.setDisplay("missing", "lost");  // no display string changes
    // The second display string has no name. An empty name must not be taken as a match for it.
    s.setDisplay("", "lost");
    s.refreshDisplays();
    refresh();
    before = cells(p.term(), 1, 1, 6) + "|" + cells(p.term(), 2, 1, 6) + "|" + cells(p.term(), 3, 1, 6);
    shown = "two";
    // Covers both kinds at once: the string tied to a variable takes "two", and the two set by
    // name must not be blanked.
    s.refreshDisplays();  // the variable's value as it now stands; the others keep theirs
    refresh();
    after = cells(p.term(), 1, 1, 6) + "|" + cells(p.term(), 2, 1, 6) + "|" + cells(p.term(), 3, 1, 6);
  });
  EXPECT_EQ(before, "hello |one   |kept  ");
  EXPECT_EQ(after, "hello |two   |kept  ");
}

TEST(MenuCycle, AnItemWithoutActionEndsTheCycleWhereverItStands) {
  testing_support::Program p;
  MenuFixture f;
  Attr required;
  required.required = true;
  // Quit heads the menu: Down and Enter run Run (Esc inside it), Up and Enter choose Quit.
  p.keys().keys({k::kDown, k::kEnter, k::kEsc, k::kUp, k::kEnter});
  p.run([&] {
    OpenScreen s(screenDef(Size{8, 30}, Pos{4, 16}, 0x1F,
                           {Control{{1, 20}}, Control{{1, 20}},
                            Menu{{1, 20}, f.choice, {{{3, 3}, "Quit"}, {{4, 3}, "Run", f.action(2)}}, "", required, kWindowColour}}));
    runMenu(s);
  });
  // One entry shows that Run was called once and that choosing Quit, the first item, ended the
  // cycle instead of calling something.
  EXPECT_EQ(f.calls, (std::vector<int>{2}));
  EXPECT_EQ(p.term().keysLeft(), 0u);
}

TEST(MenuCycle, AScreenWithoutMenuReturnsAtOnce) {
  testing_support::Program p;
  // Queued as bait: if the cycle asked for a key it would get this one, and keysRead() would no
  // longer be 0.
  p.keys().key(k::kEnter);
  p.run([&] {
    OpenScreen s(screenDef(Size{4, 20}, Pos{1, 1}, 0x1F, {Control{{1, 1}}, Control{{1, 2}}}));
    runMenu(s);
  });
  EXPECT_EQ(p.term().keysRead(), 0);
}
