// The entry's editing keys and the menu bar's keys as pure steps, one table row per case.
// An entry is written as its text with '|' where the cursor stands: "ab|c  " is the six
// positions "abc   " with the cursor on the "c"; "abc|" has the cursor just after the field.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/keys.h"
#include "screen/line_edit.h"
#include "screen/menu_bar.h"
#include "screen/screen.h"

using namespace scr;
namespace k = key;

namespace {

LineEdit parse(const std::string& marked) {
  const std::size_t bar = marked.find('|');
  LineEdit e;
  e.text = marked.substr(0, bar) + marked.substr(bar + 1);
  e.cursor = static_cast<int>(bar);
  e.shown = e.width();
  return e;
}

std::string marked(const LineEdit& e) {
  std::string s = e.text;
  s.insert(static_cast<std::size_t>(e.cursor), 1, '|');
  return s;
}

const char* name(LineOutcome o) {
  switch (o) {
    case LineOutcome::Edited: return "Edited";
    case LineOutcome::Beep: return "Beep";
    case LineOutcome::Complete: return "Complete";
    case LineOutcome::Back: return "Back";
  }
  return "?";
}

enum Mode { Over, Ins };
constexpr LineOutcome Edited = LineOutcome::Edited, Beep = LineOutcome::Beep, Complete = LineOutcome::Complete;

LineEdit withKeys(LineEdit e, const std::vector<int>& keys) {
  for (int code : keys) e = apply(std::move(e), code).edit;
  return e;
}

}  // namespace

TEST(LineEditKeys, EachKeyFromTextCursorAndMode) {
  struct Case {
    const char* before;
    Mode mode;
    int key;
    const char* after;
    Mode modeAfter;
    LineOutcome outcome;
  } cases[] = {
      // Characters: overwrite replaces, insert pushes the rest right; the last position must
      // be blank to insert, and nothing is typed once the cursor is past the field.
      {"ab|cd  ", Over, 'x', "abx|d  ", Over, Edited},
      {"ab|cd  ", Ins, 'x', "abx|cd ", Ins, Edited},
      {"abcde| ", Ins, 'x', "abcdex|", Ins, Edited},
      {"ab|cdef", Ins, 'x', "ab|cdef", Ins, Beep},
      {"abcde|f", Over, 'x', "abcdex|", Over, Edited},
      {"abcdef|", Over, 'x', "abcdef|", Over, Beep},
      {"abc   |", Ins, 'x', "abc   |", Ins, Beep},
      {"|abc   ", Over, k::kPadPlus, "+|bc   ", Over, Edited},
      {"|abc   ", Ins, k::kPadMinus, "-|abc  ", Ins, Edited},
      {"|abc   ", Over, k::kShiftSpace, " |bc   ", Over, Edited},
      {"|abcdef", Ins, k::kShiftSpace, "|abcdef", Ins, Beep},
      // Left and Right: one position, a beep at either end; Right walks over trailing blanks.
      {"ab|c   ", Over, k::kLeft, "a|bc   ", Over, Edited},
      {"|abc   ", Over, k::kLeft, "|abc   ", Over, Beep},
      {"abc|   ", Over, k::kRight, "abc |  ", Over, Edited},
      {"abc   |", Over, k::kRight, "abc   |", Over, Beep},
      // Home and End in a field shown whole.
      {"abc| d ", Over, k::kHome, "|abc d ", Over, Edited},
      {"|abc d ", Over, k::kHome, "|abc d ", Over, Edited},
      {"|ab c  ", Over, k::kEnd, "ab c|  ", Over, Edited},
      {"abc  | ", Over, k::kEnd, "abc|   ", Over, Edited},
      {"|abcdef", Over, k::kEnd, "abcdef|", Over, Edited},
      {"   |   ", Over, k::kEnd, "|      ", Over, Edited},
      // Backspace and Del close the gap with a blank at the end.
      {"abc|def", Over, k::kBackspace, "ab|def ", Over, Edited},
      {"abcdef|", Over, k::kBackspace, "abcde| ", Over, Edited},
      {"|abcdef", Over, k::kBackspace, "|abcdef", Over, Beep},
      {"ab|cdef", Ins, k::kDel, "ab|def ", Ins, Edited},
      {"abcde|f", Over, k::kDel, "abcde| ", Over, Edited},
      {"abcdef|", Over, k::kDel, "abcdef|", Over, Beep},
      // Ins switches the mode and nothing else.
      {"ab|c   ", Over, k::kIns, "ab|c   ", Ins, Edited},
      {"ab|c   ", Ins, k::kIns, "ab|c   ", Over, Edited},
      // Tab and Shift-Tab: multiples of eight, the field's end as the last stop.
      {"ab|cdefghijkl", Over, k::kTab, "abcdefgh|ijkl", Over, Edited},
      {"abcdefgh|ijkl", Over, k::kTab, "abcdefghijkl|", Over, Edited},
      {"abcdefghijkl|", Over, k::kTab, "abcdefghijkl|", Over, Beep},
      {"abcdefghij|kl", Over, k::kShiftTab, "abcdefgh|ijkl", Over, Edited},
      {"abcdefgh|ijkl", Over, k::kShiftTab, "|abcdefghijkl", Over, Edited},
      {"a|bcdefghijkl", Over, k::kShiftTab, "|abcdefghijkl", Over, Edited},
      {"|abcdefghijkl", Over, k::kShiftTab, "|abcdefghijkl", Over, Beep},
      // Ctrl-\ switches the case at the cursor and moves on, over a non-letter too.
      {"a|Bc   ", Over, k::kCtrlBackslash, "ab|c   ", Over, Edited},
      {"a|bc   ", Ins, k::kCtrlBackslash, "aB|c   ", Ins, Edited},
      {"a|1c   ", Over, k::kCtrlBackslash, "a1|c   ", Over, Edited},
      {"abc   |", Over, k::kCtrlBackslash, "abc   |", Over, Beep},
      // Ctrl-Left / Ctrl-Right: to the start of the previous / next word.
      {"ab  cd |", Over, k::kCtrlLeft, "ab  |cd ", Over, Edited},
      {"ab  c|d ", Over, k::kCtrlLeft, "ab  |cd ", Over, Edited},
      {"ab  |cd ", Over, k::kCtrlLeft, "|ab  cd ", Over, Edited},
      {"|ab  cd ", Over, k::kCtrlLeft, "|ab  cd ", Over, Beep},
      {"a|b  cd ", Over, k::kCtrlRight, "ab  |cd ", Over, Edited},
      {"ab|  cd ", Over, k::kCtrlRight, "ab  |cd ", Over, Edited},
      {"ab  c|d ", Over, k::kCtrlRight, "ab  c|d ", Over, Beep},
      {"ab  cd|", Over, k::kCtrlRight, "ab  cd|", Over, Beep},
      // Ctrl-Home clears all, Ctrl-End from the cursor on; at the end it has nothing to do.
      {"ab|cd  ", Over, k::kCtrlHome, "|      ", Over, Edited},
      {"ab|cd  ", Over, k::kCtrlEnd, "ab|    ", Over, Edited},
      {"abcdef|", Over, k::kCtrlEnd, "abcdef|", Over, Edited},
      // Keypad * opens a blank at the cursor when the last position is free, in either mode.
      {"ab|cd  ", Over, k::kPadStar, "ab| cd ", Over, Edited},
      {"ab|cdef", Over, k::kPadStar, "ab|cdef", Over, Beep},
      {"abc   |", Over, k::kPadStar, "abc   |", Over, Beep},
      // Enter and Down complete where the cursor stands; keys that are not editing keys beep.
      {"ab|c   ", Over, k::kEnter, "ab|c   ", Over, Complete},
      {"ab|c   ", Ins, k::kDown, "ab|c   ", Ins, Complete},
      {"ab|c   ", Over, k::kPgDn, "ab|c   ", Over, Beep},
      {"ab|c   ", Over, k::f(5), "ab|c   ", Over, Beep},
      {"ab|c   ", Over, k::kAltB, "ab|c   ", Over, Beep},
      {"ab|c   ", Over, k::kCtrlEnter, "ab|c   ", Over, Beep},
  };
  for (const Case& c : cases) {
    LineEdit e = parse(c.before);
    e.insert = c.mode == Ins;
    const LineStep step = apply(e, c.key);
    const std::string label = std::string(c.before) + (c.mode == Ins ? " insert" : " overwrite") + ", key " + std::to_string(c.key);
    EXPECT_EQ(marked(step.edit), c.after) << label;
    EXPECT_EQ(step.edit.insert, c.modeAfter == Ins) << label;
    EXPECT_STREQ(name(step.outcome), name(c.outcome)) << label;
  }
}

TEST(LineEditKeys, NumberFieldTakesOnlyNumberCharacters) {
  struct Case {
    int key;
    const char* after;
    LineOutcome outcome;
  } cases[] = {
      {'7', "7|  ", Edited}, {'.', ".|  ", Edited}, {'-', "-|  ", Edited},
      {'e', "e|  ", Edited}, {'E', "E|  ", Edited}, {k::kPadMinus, "-|  ", Edited},
      {'x', "|   ", Beep},   {'+', "|   ", Beep},   {k::kPadPlus, "|   ", Beep},
      {' ', "|   ", Beep},   {k::kShiftSpace, "|   ", Beep},
  };
  for (const Case& c : cases) {
    LineEdit e = parse("|   ");
    e.numbers = true;
    const LineStep step = apply(e, c.key);
    EXPECT_EQ(marked(step.edit), c.after) << "key " << c.key;
    EXPECT_STREQ(name(step.outcome), name(c.outcome)) << "key " << c.key;
  }
}

TEST(LineEditKeys, CompletionChecksRequiredAndJustifies) {
  struct Case {
    const char* text;
    bool required;
    bool leftJustify;
    int key;
    const char* after;
    LineOutcome outcome;
  } cases[] = {
      {"     ", true, false, k::kEnter, "     ", Beep},
      {"     ", true, true, k::kDown, "     ", Beep},
      {"   a ", true, false, k::kEnter, "   a ", Complete},
      {"  ab ", false, true, k::kEnter, "ab   ", Complete},
      {"  ab ", false, true, k::kDown, "ab   ", Complete},
      {"  ab ", false, false, k::kEnter, "  ab ", Complete},
      {"     ", false, true, k::kEnter, "     ", Complete},
  };
  for (const Case& c : cases) {
    LineEdit e = entering({.text = c.text, .required = c.required, .leftJustify = c.leftJustify});
    const LineStep step = apply(e, c.key);
    EXPECT_EQ(step.edit.text, c.after) << '"' << c.text << '"';
    EXPECT_STREQ(name(step.outcome), name(c.outcome)) << '"' << c.text << '"';
  }
  // An alerted key completes any field: justified, but not held back by a blank required value.
  EXPECT_EQ(completed({.text = " x ", .leftJustify = true}).text, "x  ");
  EXPECT_EQ(completed({.text = "   ", .required = true, .leftJustify = true}).text, "   ");
}

TEST(LineEditKeys, UpAndEscRestoreTheTextAsEntered) {
  const LineEdit start = entering({.text = "hello ", .shown = 6});
  {  // Up drops the typing and goes back.
    const LineStep up = apply(withKeys(start, {'x', k::kDel}), k::kUp);
    EXPECT_EQ(up.edit.text, "hello ");
    EXPECT_EQ(up.outcome, LineOutcome::Back);
  }
  {  // The first Esc after typing restores and stays at the start; the second goes back.
    const LineStep first = apply(withKeys(start, {k::kEnd, 'x'}), k::kEsc);
    EXPECT_EQ(marked(first.edit), "|hello ");
    EXPECT_EQ(first.outcome, LineOutcome::Edited);
    const LineStep second = apply(first.edit, k::kEsc);
    EXPECT_EQ(second.edit.text, "hello ");
    EXPECT_EQ(second.outcome, LineOutcome::Back);
  }
  // Whether Esc goes back at once depends on whether the keys before it changed the text.
  struct Case {
    const char* name;
    std::vector<int> keys;
    LineOutcome esc;
  } cases[] = {
      {"moving keys", {k::kRight, k::kEnd, k::kHome, k::kTab, k::kShiftTab, k::kCtrlRight, k::kCtrlLeft, k::kIns}, LineOutcome::Back},
      {"refused keys", {k::kBackspace, k::kLeft, k::kPgDn, k::kEnd, k::kRight, k::kRight, 'x'}, LineOutcome::Back},
      {"Ctrl-End with nothing after the cursor", {k::kEnd, k::kRight, k::kCtrlEnd}, LineOutcome::Back},
      {"Enter refused on a required blank", {k::kCtrlHome, k::kEnter}, LineOutcome::Edited},
      {"Del", {k::kDel}, LineOutcome::Edited},
      {"Backspace", {k::kRight, k::kBackspace}, LineOutcome::Edited},
      {"Ctrl-\\", {k::kCtrlBackslash}, LineOutcome::Edited},
      {"Ctrl-End", {k::kCtrlEnd}, LineOutcome::Edited},
      {"keypad *", {k::kPadStar}, LineOutcome::Edited},
      {"a character typed over itself", {'h'}, LineOutcome::Edited},
  };
  LineEdit required = start;
  required.required = true;
  for (const Case& c : cases) {
    const LineStep esc = apply(withKeys(required, c.keys), k::kEsc);
    EXPECT_EQ(esc.edit.text, "hello ") << c.name;
    EXPECT_EQ(esc.outcome, c.esc) << c.name;
  }
}

TEST(LineEditKeys, NarrowWindowScrollsWithTheCursor) {
  // Ten positions shown four at a time: `scroll` is the first position shown.
  struct Case {
    const char* name;
    std::vector<int> keys;
    int cursor;
    int scroll;
  } cases[] = {
      {"right within the window", {k::kRight, k::kRight, k::kRight}, 3, 0},
      {"right past the window", {k::kRight, k::kRight, k::kRight, k::kRight}, 4, 1},
      {"end first to the last shown position", {k::kEnd}, 3, 0},
      {"end again after the last character", {k::kEnd, k::kEnd}, 8, 5},
      {"home to the first shown position", {k::kEnd, k::kEnd, k::kHome}, 5, 5},
      {"home again to the start", {k::kEnd, k::kEnd, k::kHome, k::kHome}, 0, 0},
      {"the end of the field keeps the last full view", {k::kTab, k::kTab}, 10, 6},
      {"left past the first shown position", {k::kTab, k::kTab, k::kHome, k::kLeft}, 5, 5},
  };
  for (const Case& c : cases) {
    const LineEdit e = withKeys(entering({.text = "abcdefgh  ", .shown = 4}), c.keys);
    EXPECT_EQ(e.cursor, c.cursor) << c.name;
    EXPECT_EQ(e.scroll, c.scroll) << c.name;
  }
}

TEST(LineEditKeys, EnteringStartsAfresh) {
  const LineEdit e = entering({.text = "abcdef", .cursor = 6, .shown = 0, .scroll = 4, .original = "zz", .typed = true});
  EXPECT_EQ(e.cursor, 0);
  EXPECT_EQ(e.scroll, 0);
  EXPECT_EQ(e.shown, 1);
  EXPECT_EQ(e.original, "abcdef");
  EXPECT_FALSE(e.typed);
  EXPECT_EQ(entering({.text = "abc", .shown = 9}).shown, 3);
  EXPECT_EQ(shownColumns(10, 4), 4);
  EXPECT_EQ(shownColumns(10, 0), 10);
  EXPECT_EQ(shownColumns(10, 12), 10);
  EXPECT_EQ(shownColumns(0, 0), 1);
}

// ---- The menu bar -------------------------------------------------------------------------------

namespace {

// Row 2:  Open(5)      Print(12)   Save(20)
// Row 3:       "  Edit"(9)         Export(20)
// Row 4:  quit(5)                              plus a blank item and one starting with an é
// Declared so that the nearest item is never simply the first declared in its row.
Menu layout(bool required) {
  Menu m;
  m.items = {{{2, 5}, "Open"},  {{2, 20}, "Save"}, {{3, 20}, "Export"}, {{3, 9}, "  Edit"},
             {{4, 5}, "quit"},  {{2, 12}, "Print"}, {{5, 30}, "   "},   {{5, 40}, "\xC3\xA9lan"}};
  m.attr.required = required;
  return m;
}
enum { Open, Save, Export, Edit, Quit, Print, Blank, Elan };

const char* name(MenuOutcome o) {
  switch (o) {
    case MenuOutcome::Moved: return "Moved";
    case MenuOutcome::Beep: return "Beep";
    case MenuOutcome::Chosen: return "Chosen";
    case MenuOutcome::LeftForward: return "LeftForward";
    case MenuOutcome::LeftBack: return "LeftBack";
  }
  return "?";
}

}  // namespace

TEST(MenuBarKeys, EachKeyFromEachBar) {
  using O = MenuOutcome;
  struct Case {
    const char* name;
    bool required;
    int bar;
    int key;
    int barAfter;
    MenuOutcome outcome;
  } cases[] = {
      {"enter chooses", false, Save, k::kEnter, Save, O::Chosen},
      {"esc leaves backward", true, Save, k::kEsc, Save, O::LeftBack},
      // Arrows: the nearest row first, then the nearest column in it.
      {"down to the next row, not the nearest column", false, Open, k::kDown, Edit, O::Moved},
      {"down straight below", false, Save, k::kDown, Export, O::Moved},
      {"up to the nearest column", false, Quit, k::kUp, Edit, O::Moved},
      {"right to the nearest on the row", false, Open, k::kRight, Print, O::Moved},
      {"left to the nearest on the row", false, Save, k::kLeft, Print, O::Moved},
      {"right on the second row", false, Edit, k::kRight, Export, O::Moved},
      {"left with nothing there beeps", false, Open, k::kLeft, Open, O::Beep},
      {"right with nothing there beeps", false, Quit, k::kRight, Quit, O::Beep},
      {"up from the top leaves backward", false, Print, k::kUp, Print, O::LeftBack},
      {"up from the top of a required menu too", true, Print, k::kUp, Print, O::LeftBack},
      {"down from the bottom leaves forward", false, Elan, k::kDown, Elan, O::LeftForward},
      {"down from the bottom of a required menu chooses", true, Elan, k::kDown, Elan, O::Chosen},
      // Home, End and the declaration order.
      {"home", false, Export, k::kHome, Open, O::Moved},
      {"end", false, Export, k::kEnd, Elan, O::Moved},
      {"tab to the next declared", false, Save, k::kTab, Export, O::Moved},
      {"tab past the last leaves forward", false, Elan, k::kTab, Elan, O::LeftForward},
      {"tab past the last of a required menu wraps", true, Elan, k::kTab, Open, O::Moved},
      {"shift-tab to the previous declared", false, Export, k::kShiftTab, Save, O::Moved},
      {"shift-tab past the first leaves backward", false, Open, k::kShiftTab, Open, O::LeftBack},
      {"shift-tab past the first of a required menu wraps", true, Open, k::kShiftTab, Elan, O::Moved},
      // Characters: the next item after the bar starting with it, wrapping, case ignored.
      {"a letter to the next item with it", false, Open, 'e', Export, O::Moved},
      {"leading blanks are passed over", false, Export, 'E', Edit, O::Moved},
      {"the search wraps round", false, Edit, 'e', Export, O::Moved},
      {"a lower-case item by its capital", false, Open, 'Q', Quit, O::Moved},
      {"the only item with it is the bar's own", false, Print, 'p', Print, O::Moved},
      {"an item's character in code page 437", false, Open, 0x82, Elan, O::Moved},
      {"no item with it beeps", false, Open, 'z', Open, O::Beep},
      {"a blank starts no item", false, Open, ' ', Open, O::Beep},
      {"other keys beep", false, Open, k::kPgDn, Open, O::Beep},
      {"a control key beeps", true, Open, k::kCtrlHome, Open, O::Beep},
  };
  for (const Case& c : cases) {
    const MenuStep step = press(menuBar(layout(c.required), c.bar), c.key);
    EXPECT_EQ(step.bar, c.barAfter) << c.name;
    EXPECT_STREQ(name(step.outcome), name(c.outcome)) << c.name;
  }
}

TEST(MenuBarKeys, BarStartsWithinTheItems) {
  EXPECT_EQ(menuBar(layout(false), 99).bar, Elan);
  EXPECT_EQ(menuBar(layout(false), -3).bar, Open);
  EXPECT_EQ(menuBar(layout(false), Edit).bar, Edit);
  EXPECT_TRUE(menuBar(layout(true), 0).required);
  EXPECT_EQ(menuBar(layout(false), 0).stops[Blank].initial, 0);
}
