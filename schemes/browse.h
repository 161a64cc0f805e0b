// The browse mechanics of the two scheme lists (maintenance list and picker): a page buffer of
// the fourteen visible schemes, the page routines built on key-order reads, the type-ahead
// search on the description key and the scrolling keys.
//
// Only the visible rows are held; between keys nothing is assumed about the file position, so
// every scroll step re-anchors on the first or last row and reads one scheme through the key.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/str.h"
#include "screen/screen.h"

namespace browse {

inline constexpr int kPageSize = 14;      // entries, list rows and scroll height
inline constexpr int kSearchWidth = 65;
inline constexpr int kTypeAheadHundredths = 50;

// Where the two lists differ on the screen. Positions are window rows and columns.
struct Look {
  int barWidth;        // columns of a list row (and of the bar and the scrolled area)
  int switchColumn;    // column of the switch on a list row
  int listColour;      // colour of the list rows
};
// The window layout both lists share.
inline constexpr scr::Pos kSearchAt{4, 12};
inline constexpr scr::Pos kListAt{7, 4};
inline constexpr int kDescriptionWidth = 65;

struct PageEntry {
  std::int32_t recno = 0;
  Str<65> display;      // the description without its leading blanks
  Str<8> switchText;
  Str<65> description;  // as stored, to put the file back on this scheme
};

class Browser {
 public:
  // The list's window must be open; `bar` is the index variable of its bar (1..14).
  Browser(scr::OpenScreen& screen, const Look& look, int& bar);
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

  scr::OpenScreen& screen_;
  Look look_;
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
