// The editing keys of text and number entries, through enter() at a screen position.
#include <gtest/gtest.h>

#include <vector>

#include "screen/screen.h"
#include "tests/screen/screen_test_util.h"
#include "tests/support/harness.h"

using namespace scr;
namespace k = key;

namespace {

// Where enter() places the field. Cursor columns are measured from kCol, so 0 in the tables below
// means the first character.
constexpr int kRow = 5, kCol = 11;

// What one run of enter() leaves behind. The defaults of -1 for the cursor and 0 for the key stay
// if the snapshot or the return is not reached.
struct Edit {
  std::string value;  // the variable afterwards, clipped
  int cursor = -1;    // the cursor's column before the completing key, from the field's first
  int beeps = 0;
  int result = 0;     // the key enter() returned
};

// Runs enter() on a copy of `start` with the keys, then (when `complete`) Enter.
template <class Var>
Edit runEdit(Var& var, Picture picture, int shown, const std::vector<int>& keys, bool complete = true) {
  // A new Program for each call keeps beeps and unread keys of one case out of the next.
  testing_support::Program p;
  Edit out;
  for (int code : keys) p.keys().key(code);
  // Queued after the keys under test and before Enter, so it sees the cursor where those keys left
  // it.
  p.keys().snapshot([&](const rt::ScriptTerminal& t) { out.cursor = t.cursor().col - kCol; });
  // With complete false the last key passed in must end the entry itself, as Up and Down do.
  if (complete) p.keys().key(k::kEnter);
  p.run([&] { out.result = enter(kRow, kCol, var, picture, shown); });
  out.beeps = p.term().beeps();
  return out;
}

// Going through unsigned char keeps characters above 127 positive; as plain char they could become
// negative key codes.
std::vector<int> typed(std::string_view s) {
  std::vector<int> v;
  for (unsigned char c : s) v.push_back(c);
  return v;
}
// Joins typed text and special keys into one script. The left side is taken by value, so the
// caller's vector stays unchanged.
std::vector<int> operator+(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace

TEST(EntryKeys, TextEntry) {
  struct Case {
    const char* name;
    const char* start;
    // With four columns on "abcdefghij", two Ends scroll until "ghij" shows. Home goes to the g,
    // so an X replaces index 6; a second Home goes to index 0.
    int shown;  // 0: the whole width of 10
    std::vector<int> keys;
    const char* value;
    // The cursor may stand at 10, one past the last character of the field, where typing is
    // refused. From "hello", End gives 5, five Rights give 10 and the sixth beeps.
    int cursor;
    // A beep marks a refused key. In "tab stops at the end" the cursor goes 0, 8, 10, and the
    // third Tab has nowhere left to go, so one beep is expected.
    int beeps;
  } cases[] = {
      {"typing overwrites", "hello", 0, typed("J"), "Jello", 1, 0},
      {"insert mode moves the rest", "hello", 0, std::vector<int>{k::kIns} + typed("J"), "Jhello", 1, 0},
      {"insert into a full field beeps", "abcdefghij", 0, std::vector<int>{k::kIns} + typed("x"), "abcdefghij", 0, 1},
      {"typing past the end beeps", "", 0, typed("abcdefghijk"), "abcdefghij", 10, 1},
      {"left at the start beeps", "hello", 0, {k::kLeft}, "hello", 0, 1},
      {"right at the end beeps", "hello", 0, {k::kEnd, k::kRight, k::kRight, k::kRight, k::kRight, k::kRight, k::kRight}, "hello", 10, 1},
      {"end goes after the last character", "he lo", 0, {k::kEnd}, "he lo", 5, 0},
      {"backspace", "hello", 0, {k::kEnd, k::kBackspace}, "hell", 4, 0},
      {"backspace at the start beeps", "hello", 0, {k::kBackspace}, "hello", 0, 1},
      {"del", "hello", 0, {k::kRight, k::kDel}, "hllo", 1, 0},
      {"tab to multiples of eight", "", 0, {k::kTab}, "", 8, 0},
      {"tab stops at the end, then beeps", "", 0, {k::kTab, k::kTab, k::kTab}, "", 10, 1},
      {"shift-tab back to a multiple", "", 0, {k::kTab, k::kRight, k::kShiftTab}, "", 8, 0},
      {"shift-tab at the start beeps", "", 0, {k::kShiftTab}, "", 0, 1},
      {"ctrl-backslash switches case and moves", "hEllo", 0, {k::kCtrlBackslash, k::kCtrlBackslash}, "Hello", 2, 0},
      {"ctrl-right to the next word", "ab cd  ef", 0, {k::kCtrlRight, k::kCtrlRight}, "ab cd  ef", 7, 0},
      {"ctrl-right without a next word beeps", "ab cd", 0, {k::kCtrlRight, k::kCtrlRight}, "ab cd", 3, 1},
      {"ctrl-left to the previous word", "ab cd  ef", 0, {k::kEnd, k::kCtrlLeft, k::kCtrlLeft}, "ab cd  ef", 3, 0},
      {"ctrl-home clears the field", "hello", 0, {k::kEnd, k::kCtrlHome}, "", 0, 0},
      {"ctrl-end clears to the end", "hello", 0, {k::kRight, k::kRight, k::kCtrlEnd}, "he", 2, 0},
      {"keypad star inserts a blank", "hello", 0, {k::kRight, k::kPadStar}, "h ello", 1, 0},
      {"keypad plus and minus, shift-space", "hello", 0, {k::kPadPlus, k::kPadMinus, k::kShiftSpace}, "+- lo", 3, 0},
      {"other keys beep", "hello", 0, {k::kPgDn, key::f(5), k::kAltB}, "hello", 0, 3},
      // Four columns on the screen: the letter typed shows where the cursor went.
      {"home to the first visible position", "abcdefghij", 4, {k::kEnd, k::kEnd, k::kHome, 'X'}, "abcdefXhij", 1, 0},
      {"home there to the field start", "abcdefghij", 4, {k::kEnd, k::kEnd, k::kHome, k::kHome, 'X'}, "Xbcdefghij", 1, 0},
      {"end first to the last visible position", "abcdefgh", 4, {k::kEnd, 'X'}, "abcXefgh", 3, 0},
      {"end there to after the last character", "abcdefgh", 4, {k::kEnd, k::kEnd, 'X'}, "abcdefghX", 3, 0},
  };
  for (const Case& c : cases) {
    // Built anew from start for each row, so the rows of the table do not depend on their order.
    Str<10> var(c.start);
    Edit e = runEdit(var, Picture::text(10), c.shown, c.keys);
    // clip() drops trailing blanks, so a field with blanks under the cursor can compare as ""
    // while the cursor stands at 8.
    EXPECT_EQ(var.clip(), c.value) << c.name;
    EXPECT_EQ(e.cursor, c.cursor) << c.name;
    EXPECT_EQ(e.beeps, c.beeps) << c.name;
    EXPECT_EQ(e.result, k::kEnter) << c.name;
  }
}

TEST(EntryKeys, NumberEntry) {
  struct Case {
    const char* name;
    // The type of the variable sets the limit: 99999 fits the five characters of the field but is
    // stored as 32767, the largest 16-bit value.
    std::int16_t start;
    std::vector<int> keys;
    std::int16_t value;
    // Counts typed characters and not digits of the result: "1.5e2" leaves the cursor at 5
    // although the stored value is 150.
    int cursor;
    int beeps;
  } cases[] = {
      {"shown as its digits, typed over", 42, typed("7"), 72, 1, 0},
      {"letters beep", 42, typed("x"), 42, 0, 1},
      {"keypad plus beeps, minus types", 5, {k::kCtrlHome, k::kPadPlus, k::kPadMinus, '3'}, -3, 2, 1},
      {"digits, point and exponent", 0, std::vector<int>{k::kCtrlHome} + typed("1.5e2"), 150, 5, 0},
      {"a fraction is cut", 0, std::vector<int>{k::kCtrlHome} + typed("9.9"), 9, 3, 0},
      {"beyond the type is clamped", 0, std::vector<int>{k::kCtrlHome} + typed("99999"), 32767, 5, 0},
      {"blank is zero", 123, {k::kCtrlHome}, 0, 0, 0},
      {"zero shows blank, so inserting starts afresh", 0, {k::kIns, '8'}, 8, 1, 0},
      {"shift-space is not a number character", 1, {k::kShiftSpace}, 1, 0, 1},
  };
  for (const Case& c : cases) {
    std::int16_t var = c.start;
    // Five characters is the width of the picture, just enough for "1.5e2" and "99999".
    Edit e = runEdit(var, Picture::number(5), 0, c.keys);
    EXPECT_EQ(var, c.value) << c.name;
    EXPECT_EQ(e.cursor, c.cursor) << c.name;
    EXPECT_EQ(e.beeps, c.beeps) << c.name;
  }
}

TEST(EntryKeys, UpAndEscRestoreTheValue) {
  {  // Up after typing: the typing is dropped and enter() returns Up.
    Str<10> var("hello");
    // Typing over "hello" had made it "xyzlo" on the screen. Up ends the entry by itself, so no
    // Enter is added, and the variable keeps its old value.
    Edit e = runEdit(var, Picture::text(10), 0, typed("xyz") + std::vector<int>{k::kUp}, false);
    EXPECT_EQ(e.result, k::kUp);
    EXPECT_EQ(var.clip(), "hello");
  }
  {  // Esc after typing restores and stays; the second Esc leaves.
    testing_support::Program p;
    Str<10> var("hello");
    std::string afterFirst;
    int result = 0;
    // The snapshot stands between the two Escs, so it shows the restored text while enter() is
    // still waiting. After typing, the first Esc undoes; on an untouched field, Esc leaves.
    p.keys().type("xyz").key(k::kEsc).snapshot([&](const rt::ScriptTerminal& t) {
      afterFirst = screen_test::cells(t, kRow, kCol, 10);
    }).key(k::kEsc);
    p.run([&] { result = enter(kRow, kCol, var, Picture::text(10)); });
    EXPECT_EQ(afterFirst, "hello     ");
    EXPECT_EQ(result, k::kEsc);
    EXPECT_EQ(p.term().keysLeft(), 0u);
    EXPECT_EQ(var.clip(), "hello");
  }
  {  // Down completes like Enter.
    Str<10> var("a");
    // Down differs from Up here: it stores what was typed before it returns.
    Edit e = runEdit(var, Picture::text(10), 0, typed("b") + std::vector<int>{k::kDown}, false);
    EXPECT_EQ(e.result, k::kDown);
    EXPECT_EQ(var.clip(), "b");
  }
}

TEST(EntryKeys, WideFieldScrollsWithinItsColumns) {
  testing_support::Program p;
  Str<20> var("abcdefghijklmnopqrst");
  std::string scrolled;
  int cursorCol = 0;
  p.keys()
      .keys({k::kEnd, k::kEnd})
      .snapshot([&](const rt::ScriptTerminal& t) {
        scrolled = screen_test::cells(t, kRow, kCol, 6);
        cursorCol = t.cursor().col;
      })
      .key(k::kEnter);
  p.run([&] { enter(kRow, kCol, var, Picture::text(20), 5); });
  refresh();
  // Six cells are read for a field of five, so the column to its right is checked as well: no
  // character of the scrolled text may be left in it.
  EXPECT_EQ(screen_test::cells(p.term(), kRow, kCol, 6), "abcde ");  // drawn from its start again
  EXPECT_EQ(scrolled, "pqrst ");   // the last five positions
  EXPECT_EQ(cursorCol, kCol + 5);   // after the last character, just right of the field
}
