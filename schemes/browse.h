// The browse mechanics of the two scheme lists (maintenance list and picker): a page buffer of
// the fourteen visible schemes, the page routines built on key-order reads, the type-ahead
// search on the description key and the scrolling keys.
//
// Only the visible rows are held; between keys nothing is assumed about the file position, so
// every scroll step re-anchors on the first or last row and reads one scheme through the key.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/str.h"
#include "screen/screen.h"

namespace browse {

inline constexpr int kPageSize = 14;      // entries, list rows and scroll height
inline constexpr int kTypeAheadHundredths = 50;

// What sets one list apart from the other on the screen; the rest of the window (frame,
// search line, headings, the rows and their bar) both share. Positions are window columns.
struct Look {
  std::string_view help{};       // the window's help topic
  int titleColumn = 1;           // of the title (row 2) and its underline (row 3)
  std::string_view title{};
  std::string_view underline{};
  int footerColumn = 1;          // of the key line under the list (row 22)
  std::string_view footer{};
  int barWidth;                  // columns of a list row (and of the bar and the scrolled area)
  int switchColumn;              // column of the switch on a list row, and of its heading
  int listColour;                // colour of the list rows
  int barColour;                 // colour of the bar
  bool headingsInList = false;   // the headings row is painted and written in the rows' colour
};

// The list's window with the given look, its bar on `bar` (1..kPageSize).
scr::ScreenDef listScreen(const Look& look, int& bar);

struct PageEntry {
  std::int32_t recno = 0;
  Str<65> display;      // the description without its leading blanks
  Str<8> switchText;
  Str<65> description;  // as stored, to put the file back on this scheme
};

class Browser {
 public:
  // Opens the list's window (listScreen's), which stays open as long as the browser.
  Browser(const Look& look, int& bar);
  ~Browser();
  Browser(const Browser&) = delete;
  Browser& operator=(const Browser&) = delete;

  // Opening: saves ACTION, hides the cursor, caches the key, loads the first page.
  void open();
  // Closing: empties the page, releases the key's cache, gives ACTION back to the caller.
  void close();

  // The top of a pass of the key loop: ACTION restored, the bar on a filled row, the cursor
  // in the search field; then waits for one key on the list and returns its code.
  int nextKey();
  // The search step for a key. Returns false when the pass ends here (a further search key
  // came within the type-ahead pause), true when the key table is to act on the key.
  bool searchStep(int key);
  // Up, Down, PgUp, PgDn, Ctrl-PgUp, Ctrl-PgDn, Home, End. Returns false for any other key.
  bool scrollKey(int key);
  // Esc on the way out: the search text cleared and the cursor hidden.
  void leaveWithEsc();

  // The page routines.
  bool appendNext();
  bool prependPrevious();
  void drawPage();
  void loadFirstPage();
  void loadLastPage();
  void loadForward();
  void loadBackward();
  void reloadAtRecord();
  void reloadSamePage();
  void anchorAfterLast();
  void anchorBeforeFirst();
  bool readSelected();

  // A read that failed other than by running off the end of the key or finding a record gone
  // (a damaged record, a damaged file): the list stops reading, and its caller reports
  // failure() and leaves.
  bool failed() const { return !failure_.empty(); }
  const std::string& failure() const { return failure_; }

  bool empty() const { return page_.empty(); }
  int entries() const { return static_cast<int>(page_.size()); }
  int& bar() { return bar_; }
  void setPending(std::int32_t recno) { pending_ = recno; }
  std::int16_t savedAction() const { return savedAction_; }

 private:
  void barDown(int entries);
  void barUp();
  bool readNext();
  bool readPrevious();
  bool readNumber(std::int32_t recno);
  bool noteFailure(bool readOk);
  void drawRow(int row, const PageEntry& entry);
  void blankRows(int first);
  void locate();
  void stepBack();
  int typeAheadPause();
  void showSearch();
  scr::Pos screenPos(scr::Pos windowPos) const;

  Look look_;
  scr::OpenScreen screen_;
  int& bar_;
  std::vector<PageEntry> page_;
  std::int32_t pending_ = 0;
  Str<65> search_;
  int searchLength_ = 0;
  std::int16_t savedAction_ = 0;
  bool cached_ = false;
  std::string failure_;
};

// Test and benchmark hooks: how many type-ahead positionings and how many key-order or
// record-number reads the lists have done since the last reset.
int locateCount();
long readCount();
void resetCounts();

}  // namespace browse
