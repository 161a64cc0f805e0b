// The screen model: centring, the window stack, placement and the screen-wide operations.
#include <gtest/gtest.h>

#include "screen/screen.h"
#include "tests/screen/screen_test_util.h"
#include "tests/support/harness.h"

using namespace scr;
using screen_test::cells;
using screen_test::rows;
using screen_test::screenDef;

// Checks the screen model by drawing through its public calls and comparing the result with the
// scripted terminal of a test Program. Apart from the centring cases, which only compare strings,
// each test creates a Program before it touches the screen. Drawing calls and window changes are
// followed by refresh() before the terminal's cells, attributes or cursor are read. Windows are
// OpenScreen objects that close by close() or at the end of their scope, so declaration order and
// block ends are part of what is tested.
TEST(Centring, CutsTrimsAndPutsTheOddBlankOnTheLeft) {
  struct Case {
    const char* text;
    int n;
    const char* want;
  } cases[] = {
      {"abc", 7, "  abc  "},
      {"abcd", 7, "  abcd "},    // three spare: two left, one right
      {"  ab  ", 6, "  ab  "},   // blanks trimmed before placing
      {"abcdefgh", 5, "abcde"},  // cut first
      {"ab      cdefgh", 6, "  ab  "},  // cut to "ab    ", then trimmed
      {"", 4, "    "},
      {"x", 1, "x"},
  };
  for (const Case& c : cases) EXPECT_EQ(centred(c.text, c.n), c.want) << '"' << c.text << "\" in " << c.n;
}

TEST(Centring, FortyFourCharactersInFortyFiveGetOneBlankLeft) {
  const std::string text(44, 'x');
  EXPECT_EQ(centred(text, 45), " " + text);
}

namespace {
// Element positions count from 1 inside the window, so the text at {1, 1} lands on the window's
// own origin: window(4, 4, ...) shows it at screen row 4, column 4.
ScreenDef window(int row, int col, int rows, int cols, int colour, std::string text) {
  return screenDef(Size{rows, cols}, Pos{row, col}, colour, {Text{{1, 1}, std::move(text)}});
}
}  // namespace

TEST(WindowStack, ClosingPutsBackWhatWasUnder) {
  testing_support::Program p;
  show(5, 5, "underneath");
  // The lambda returns by value, so this is a copy that later refreshes cannot change. Its
  // refresh() must come first, or the copy would lack the text just shown.
  const rt::CellBuffer before = [&] {
    refresh();
    return p.term().cells();
  }();
  {
    OpenScreen a(window(4, 4, 3, 20, 0x1F, "first"));
    // Covers rows 5-7, columns 10-29, and so overlaps the first window (rows 4-6, columns 4-23) in
    // rows 5-6, columns 10-23.
    OpenScreen b(window(5, 10, 3, 20, 0x4F, "second"));
    EXPECT_EQ(openScreens(), 2);
    refresh();
    EXPECT_EQ(cells(p.term(), 4, 4, 5), "first");
    EXPECT_EQ(cells(p.term(), 5, 10, 6), "second");
    EXPECT_EQ(p.term().attr(5, 10), 0x4F);
    b.close();
    refresh();
    // The first window shows again exactly as before the second opened.
    EXPECT_EQ(cells(p.term(), 5, 4, 20), std::string(20, ' '));
    // Column 12 lies in the overlap, so its colour must have gone from 0x4F back to 0x1F.
    EXPECT_EQ(p.term().attr(5, 12), 0x1F);
  }
  refresh();
  // The second window was closed by hand and the first by leaving the block; both ways must take a
  // window off the count.
  EXPECT_EQ(openScreens(), 0);
  EXPECT_TRUE(p.term().cells() == before);
}

TEST(WindowStack, ClosingOutOfOrderKeepsTheUpperWindowAndRestoresTheRest) {
  testing_support::Program p;
  show(6, 1, "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  // Held by pointer because locals are destroyed in reverse order, which would close the upper
  // window first.
  auto lower = std::make_unique<OpenScreen>(window(5, 1, 3, 10, 0x1F, "lower"));
  OpenScreen upper(window(6, 6, 3, 10, 0x4F, "upper"));
  lower.reset();  // its procedure returned first
  refresh();
  EXPECT_EQ(openScreens(), 1);
  EXPECT_EQ(cells(p.term(), 6, 1, 5), "ABCDE");  // under the lower window, not covered by the upper
  EXPECT_EQ(cells(p.term(), 6, 6, 5), "upper");
  upper.close();
  refresh();
  // Columns 6-10 lay under both windows. Putting back merely what the upper one covered when it
  // opened would leave the lower window's blanks there instead of FGHIJ.
  EXPECT_EQ(cells(p.term(), 6, 1, 26), "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  EXPECT_EQ(cells(p.term(), 5, 1, 10), std::string(10, ' '));
}

TEST(WindowStack, OpeningFillsInTheWindowColourAndDrawsFramesAndSeparators) {
  testing_support::Program p;
  // With the origin at row 2, column 3, element {r, c} falls on screen row r + 1, column c + 2:
  // the separator at {3, 1} starts at row 4, column 3, where it joins the frame.
  ScreenDef def = screenDef(Size{5, 12}, Pos{2, 3}, 0x1F,
                            {
                                Box{{1, 1}, {5, 12}, Line::Single, 0x4F},
                                Separator{{3, 1}, 12},
                                Text{{2, 2}, "Título", 0x1E},
                                Paint{{4, 2}, {1, 3}, 0x70},
                            });
  OpenScreen w(def);
  refresh();
  EXPECT_EQ(rows(p.term(), 1, 7), "\n"
                                   "  ┌──────────┐\n"
                                   "  │Título    │\n"
                                   "  ├──────────┤\n"
                                   "  │          │\n"
                                   "  └──────────┘\n");
  EXPECT_EQ(p.term().attr(2, 3), 0x4F);
  EXPECT_EQ(p.term().attr(4, 3), 0x1F);  // separator in the window's colour
  EXPECT_EQ(p.term().attr(3, 4), 0x1E);
  EXPECT_EQ(p.term().attr(5, 4), 0x70);
  // The painted strip covers columns 4-6 of this row; column 7 is the first one beyond it.
  EXPECT_EQ(p.term().attr(5, 7), 0x1F);
}

TEST(WindowStack, RepeatDrawsItsElementsOnEachRow) {
  testing_support::Program p;
  // The repeat takes in only the two bars, which appear on rows 1-3; "end" comes after them and is
  // drawn once.
  ScreenDef def = screenDef(Size{4, 10}, Pos{1, 1}, 0x07,
                            {Repeat{3, 1, 2}, Text{{1, 1}, "|"}, Text{{1, 10}, "|"}, Text{{4, 1}, "end"}});
  OpenScreen w(def);
  refresh();
  EXPECT_EQ(rows(p.term(), 1, 4), "|        |\n|        |\n|        |\nend");
}

TEST(Placement, WithoutPositionOpensBelowAndAfterTheAreaLastWritten) {
  testing_support::Program p;
  show(10, 20, "Answer:");  // the area ends at row 10, column 26
  OpenScreen w(screenDef(Size{5, 30}, std::nullopt, 0x1F));
  EXPECT_EQ(w.origin().row, 11);
  EXPECT_EQ(w.origin().col, 27);
}

TEST(Placement, WithoutPositionCentresWhatDoesNotFit) {
  // Rows and columns are decided separately. In the first case 6 rows from row 23 would pass row
  // 25, so the row is centred (19 / 2 = 9, plus 1), while the column simply follows the text. In
  // the second, 40 columns ending at column 70 start at 31.
  struct Case {
    int row, col;  // where the last text was written (one column wide)
    int rows, cols;
    int wantRow, wantCol;
  } cases[] = {
      {22, 5, 6, 20, 10, 6},    // rows: (25 - 6) / 2 + 1; columns fit after column 5
      {3, 70, 5, 40, 4, 31},    // columns: after 70 no room; area column 70 >= 40: ends at 70
      {3, 30, 5, 60, 4, 11},    // area column 30 left of the width 60: centred, (80 - 60) / 2 + 1
      {24, 79, 23, 80, 2, 1},   // neither: centred both ways
  };
  for (const Case& c : cases) {
    // A new Program for each case keeps the area last written from carrying over; the window,
    // declared later, closes before it goes.
    testing_support::Program p;
    show(c.row, c.col, "x");
    OpenScreen w(screenDef(Size{c.rows, c.cols}, std::nullopt, 0x07));
    EXPECT_EQ(w.origin().row, c.wantRow) << c.row << "," << c.col;
    EXPECT_EQ(w.origin().col, c.wantCol) << c.row << "," << c.col;
  }
}

TEST(Placement, GivenPositionAndWholeScreen) {
  testing_support::Program p;
  show(20, 70, "x");
  // The text at row 20, column 70 must have no influence once a position is given.
  OpenScreen given(screenDef(Size{16, 50}, Pos{4, 16}, 0x07));
  EXPECT_EQ(given.origin().row, 4);
  EXPECT_EQ(given.origin().col, 16);
  OpenScreen whole(screenDef(std::nullopt, std::nullopt, 0x17));
  EXPECT_EQ(whole.origin().row, 1);
  EXPECT_EQ(whole.size().rows, 25);
  EXPECT_EQ(whole.size().cols, 80);
}

TEST(ScreenOperations, ShowBlankColoursAndScroll) {
  testing_support::Program p;
  OpenScreen w(screenDef(std::nullopt, std::nullopt, 0x1F));
  show(1, 1, "window colour");
  // Foreground 14 on background 4 gives the attribute 4 * 16 + 14 = 0x4E.
  setColours(14, 4);
  show(2, 1, "yellow on red");
  // Wipes the six letters of "yellow" and leaves the blanks in the colours now set, not the
  // window's.
  blank(2, 1, 1, 6);
  // Without arguments the window's own colours apply again, hence 0x1F on row 3.
  setColours();
  show(3, 1, "again");
  refresh();
  EXPECT_EQ(p.term().attr(1, 1), 0x1F);
  EXPECT_EQ(p.term().attr(2, 8), 0x4E);
  EXPECT_EQ(cells(p.term(), 2, 1, 13), "       on red");
  EXPECT_EQ(p.term().attr(2, 1), 0x4E);
  EXPECT_EQ(p.term().attr(3, 1), 0x1F);

  for (int r = 1; r <= 4; ++r) show(10 + r, 1, std::string(1, static_cast<char>('0' + r)));
  scroll(11, 1, 4, 1, 1);
  refresh();
  EXPECT_EQ(cells(p.term(), 11, 1, 1) + cells(p.term(), 12, 1, 1) + cells(p.term(), 13, 1, 1) + cells(p.term(), 14, 1, 1), "234 ");
  // A negative count scrolls down: "234 " moved two rows becomes "  23".
  scroll(11, 1, 4, 1, -2);
  refresh();
  EXPECT_EQ(cells(p.term(), 11, 1, 1) + cells(p.term(), 12, 1, 1) + cells(p.term(), 13, 1, 1) + cells(p.term(), 14, 1, 1), "  23");
  // Starting from "  23", the two calls give " 23 " and then "23  ", so the single check below
  // covers both.
  scroll(11, 1, 4, 1, 0);   // 0 scrolls one up
  scroll(11, 1, 4, 1, -30); // so does beyond 25
  refresh();
  EXPECT_EQ(cells(p.term(), 11, 1, 1) + cells(p.term(), 12, 1, 1) + cells(p.term(), 13, 1, 1) + cells(p.term(), 14, 1, 1), "23  ");
}

TEST(ScreenOperations, AskAndKeyboard) {
  testing_support::Program p;
  p.keys().key('a').key(key::kF1).key('b');  // no help anywhere: F1 is an ordinary key
  int waiting = -1, first = 0, second = 0;
  p.run([&] {
    // Looks at the waiting key without taking it, so the first ask() still gets 'a'.
    waiting = keyboard();
    first = ask();
    second = ask();
  });
  EXPECT_EQ(waiting, 'a');
  EXPECT_EQ(first, 'a');
  EXPECT_EQ(second, key::kF1);
  EXPECT_EQ(keyboard(), 'b');
  setCursor(3, 7);
  refresh();
  EXPECT_TRUE(p.term().cursor().visible);
  EXPECT_EQ(p.term().cursor().col, 7);
  hideCursor();
  refresh();
  EXPECT_FALSE(p.term().cursor().visible);
}

TEST(ScreenOperations, EndProgramRunsTheInstalledHandler) {
  testing_support::Program p;
  EXPECT_EQ(p.run([] { endProgram(); }), testing_support::Program::Outcome::ProgramEnded);
}
