// The browse mechanics shared by the scheme list and the scheme picker.
#include "schemes/browse.h"

#include <algorithm>

#include "data/state.h"
#include "runtime/errors.h"
#include "runtime/keys.h"
#include "runtime/terminal.h"

namespace browse {

namespace {

int locates = 0;
long reads = 0;

// The layout both lists share: window rows and columns.
constexpr scr::Pos kSearchAt{4, 12};
constexpr int kSearchWidth = 65;
constexpr scr::Pos kListAt{7, 4};
constexpr int kDescriptionWidth = 65;

// The names by which the list finds its search line and its bar.
constexpr std::string_view kSearchLine = "search";
constexpr std::string_view kRows = "list rows";

PageEntry entryFromBuffer() {
  PageEntry e;
  e.recno = CRVG.recordNumber();
  std::string_view d = CRV.DESCRIPTION.full();
  std::size_t lead = d.find_first_not_of(' ');
  e.display = lead == std::string_view::npos ? std::string_view{} : d.substr(lead);
  e.switchText = CRV.SWITCH;
  e.description = CRV.DESCRIPTION;
  return e;
}

bool isSearchKey(int key) { return (key >= 32 && key <= 254) || key == key::kBackspace; }

}  // namespace

scr::ScreenDef listScreen(const Look& look, int& bar) {
  using namespace scr;
  const int headingRow = kListAt.row - 1;
  const int headingColour = look.headingsInList ? look.listColour : kWindowColour;
  const int paintTop = look.headingsInList ? headingRow : kListAt.row;
  return ScreenDef{
      .size = Size{23, 80}, .at = Pos{2, 1}, .colour = 0x1F, .help = std::string(look.help),
      .elements = {
          Box{{1, 1}, {23, 80}, Line::Single, 0x4F},
          Separator{{5, 1}, 80, Line::Single, 0x4F},
          Separator{{21, 1}, 80, Line::Single, 0x4F},
          Text{{2, look.titleColumn}, std::string(look.title)},
          Text{{3, look.titleColumn}, std::string(look.underline)},
          Text{{4, 5}, "Search:"},
          Display{.at = kSearchAt, .width = kSearchWidth, .colour = 0x0F, .name = kSearchLine},
          Paint{{paintTop, kListAt.col}, {kListAt.row + kPageSize - paintTop, look.barWidth}, look.listColour},
          Text{{headingRow, kListAt.col}, "Scheme Descriptions", headingColour},
          Text{{headingRow, look.switchColumn}, "Switch", headingColour},
          Text{{22, look.footerColumn}, std::string(look.footer)},
          Point{.at = kListAt, .width = look.barWidth, .rows = kPageSize, .index = &bar,
                .colour = look.barColour, .name = kRows},
      }};
}

int locateCount() { return locates; }
long readCount() { return reads; }
void resetCounts() {
  locates = 0;
  reads = 0;
}

Browser::Browser(const Look& look, int& bar) : look_(look), screen_(listScreen(look, bar)), bar_(bar) {}

Browser::~Browser() {
  if (cached_) CRVG.releaseCache();
}

scr::Pos Browser::screenPos(scr::Pos at) const {
  scr::Pos o = screen_.origin();
  return {o.row + at.row - 1, o.col + at.col - 1};
}

// ---- Reading the scheme file ------------------------------------------------------------------

// Once a read has failed, nothing more is read: the page keeps what it had until the caller
// has reported the failure and left.
bool Browser::readNext() {
  if (failed()) return false;
  ++reads;
  return noteFailure(CRVG.next());
}

bool Browser::readPrevious() {
  if (failed()) return false;
  ++reads;
  return noteFailure(CRVG.previous());
}

bool Browser::readNumber(std::int32_t recno) {
  if (failed()) return false;
  ++reads;
  return noteFailure(CRVG.fetch(recno));
}

// Keeps the message of a failed read unless it only ran off the end of the key (33) or found
// its record gone (35), which the page routines expect.
bool Browser::noteFailure(bool readOk) {
  if (readOk) return true;
  const int code = CRVG.errorCode();
  if (code != rt::err::kRecordNotAvailable && code != rt::err::kRecordNotFound) failure_ = readFailure(CRVG);
  return false;
}

// ---- Opening and closing ----------------------------------------------------------------------

void Browser::open() {
  savedAction_ = ACTION;
  scr::hideCursor();
  bar_ = 1;
  CRVG.cache(0.25);
  cached_ = true;
  loadFirstPage();
  search_ = "";
  searchLength_ = 0;
}

void Browser::close() {
  page_.clear();
  if (cached_) CRVG.releaseCache();
  cached_ = false;
  ACTION = savedAction_;
}

void Browser::leaveWithEsc() {
  search_ = "";
  searchLength_ = 0;
  showSearch();
  scr::hideCursor();
}

// ---- The key loop's parts ----------------------------------------------------------------------

int Browser::nextKey() {
  ACTION = savedAction_;
  if (bar_ < 1 || bar_ > entries()) bar_ = 1;
  screen_.alertClear();
  screen_.alert(key::kCtrlEsc);
  screen_.alert(key::kCtrlEnter);
  showSearch();
  screen_.select(screen_.fieldNamed(kRows));
  screen_.accept();
  return screen_.keyCode();
}

void Browser::showSearch() {
  screen_.setDisplay(kSearchLine, search_.full());
  scr::Pos at = screenPos(kSearchAt);
  scr::setCursor(at.row, at.col + searchLength_);
}

bool Browser::searchStep(int key) {
  if (key >= 32 && key <= 254) {
    if (searchLength_ < kSearchWidth) {
      std::string text(search_.full().substr(0, searchLength_));
      text += static_cast<char>(key);
      search_ = text;
      ++searchLength_;
    }
  } else if (key == key::kBackspace) {
    if (searchLength_ > 0) {
      --searchLength_;
      search_ = std::string(search_.full().substr(0, searchLength_));
    }
  } else {
    searchLength_ = 0;
    search_ = "";
  }
  showSearch();
  CRV.DESCRIPTION = search_.clip();

  if (isSearchKey(typeAheadPause())) return false;
  if (searchLength_ > 0) locate();
  return true;
}

// Waits until a key is waiting or more than half a second (in hundredths of the clock) has
// passed; returns the waiting key, 0 when none came.
int Browser::typeAheadPause() {
  scr::refresh();
  const std::int64_t start = scr::clockMs() / 10;
  for (;;) {
    if (int waiting = scr::keyboard()) return waiting;
    const std::int64_t now = scr::clockMs();
    const std::int64_t endMs = (start + kTypeAheadHundredths + 1) * 10;
    if (now >= endMs) return 0;
    if (int waiting = rt::terminal().peekKey(static_cast<int>(endMs - now))) return waiting;
  }
}

void Browser::locate() {
  ++locates;
  CRVG.setFromBuffer();
  if (!readNext()) {
    if (failed()) return;
    clear(CRV, ClearMode::Highest);
    CRVG.setFromBuffer();
    if (!readPrevious()) return;
  }
  pending_ = CRVG.recordNumber();
  stepBack();
  page_.clear();
  loadForward();
}

// Steps back over the scheme just read, so that the next read in key order gives it again:
// the position on its key value and record number, which costs no query.
void Browser::stepBack() { CRVG.setFromBuffer(CRVG.recordNumber()); }

// Down: the bar one row further, or, on its last row, the list scrolled up by one.
void Browser::barDown(int n) {
  if (bar_ < n) {
    ++bar_;
  } else if (n == kPageSize) {
    anchorAfterLast();
    if (appendNext()) {
      scr::Pos top = screenPos(kListAt);
      scr::scroll(top.row, top.col, kPageSize, look_.barWidth, 1);
      drawRow(bar_, page_.back());
    }
  } else {
    // A short page: the blank rows are passed over and the file has nothing further,
    // unless a scheme was added behind the list's back; the bar stays on a filled row.
    anchorAfterLast();
    if (appendNext()) {
      drawPage();
      bar_ = entries();
    }
  }
}

// Up: the bar one row back, or, on its first row, the list scrolled down by one.
void Browser::barUp() {
  if (bar_ > 1) {
    --bar_;
    return;
  }
  anchorBeforeFirst();
  if (!prependPrevious()) return;
  if (entries() == kPageSize) {
    scr::Pos top = screenPos(kListAt);
    scr::scroll(top.row, top.col, kPageSize, look_.barWidth, -1);
    drawRow(bar_, page_.front());
  } else {
    drawPage();
  }
}

bool Browser::scrollKey(int key) {
  const int n = entries();
  switch (key) {
    case key::kDown:
      barDown(n);
      return true;
    case key::kUp:
      barUp();
      return true;
    case key::kPgDn:
      anchorAfterLast();
      loadForward();
      return true;
    case key::kPgUp:
      anchorBeforeFirst();
      loadBackward();
      return true;
    case key::kCtrlPgDn:
      loadLastPage();
      bar_ = std::max(1, entries());
      return true;
    case key::kCtrlPgUp:
      loadFirstPage();
      bar_ = 1;
      return true;
    case key::kHome:
      bar_ = 1;
      return true;
    case key::kEnd:
      bar_ = std::max(1, n);
      return true;
    default:
      return false;
  }
}

// ---- Page routines -----------------------------------------------------------------------------

// A read that finds nothing leaves the buffer and the file position as they were, so it serves
// as the end-of-file test as well: one indexed query per step instead of two.
bool Browser::appendNext() {
  if (!readNext()) return false;
  page_.push_back(entryFromBuffer());
  if (entries() > kPageSize) page_.erase(page_.begin());
  return true;
}

bool Browser::prependPrevious() {
  if (!readPrevious()) return false;
  page_.insert(page_.begin(), entryFromBuffer());
  if (entries() > kPageSize) page_.pop_back();
  return true;
}

void Browser::drawRow(int row, const PageEntry& entry) {
  std::string text(entry.display.full());
  text.append(static_cast<std::size_t>(look_.switchColumn - kListAt.col - kDescriptionWidth), ' ');
  text += entry.switchText.full();
  text.resize(static_cast<std::size_t>(look_.barWidth), ' ');
  scr::Pos at = screenPos({kListAt.row + row - 1, kListAt.col});
  scr::setColours(look_.listColour & 0x0F, (look_.listColour >> 4) & 0x07);
  scr::show(at.row, at.col, text);
  scr::setColours();
}

void Browser::blankRows(int first) {
  if (first > kPageSize) return;
  scr::Pos at = screenPos({kListAt.row + first - 1, kListAt.col});
  scr::setColours(look_.listColour & 0x0F, (look_.listColour >> 4) & 0x07);
  scr::blank(at.row, at.col, kPageSize - first + 1, look_.barWidth);
  scr::setColours();
}

void Browser::drawPage() {
  int remembered = bar_;
  for (int i = 1; i <= entries(); ++i) {
    const PageEntry& e = page_[static_cast<std::size_t>(i - 1)];
    drawRow(i, e);
    if (e.recno == pending_) remembered = i;
  }
  blankRows(entries() + 1);
  bar_ = remembered;
  pending_ = 0;
  clear(CRV);
}

void Browser::loadFirstPage() {
  page_.clear();
  clear(CRV, ClearMode::Lowest);
  CRVG.set();
  for (int i = 0; i < kPageSize && appendNext(); ++i) {
  }
  bar_ = 1;
  drawPage();
}

void Browser::loadLastPage() {
  int remembered = bar_;
  page_.clear();
  clear(CRV, ClearMode::Highest);
  CRVG.setFromBuffer();
  for (int i = 0; i < kPageSize && prependPrevious(); ++i) {
  }
  bar_ = remembered;
  drawPage();
}

void Browser::loadForward() {
  const bool wasEmpty = page_.empty();
  for (int i = 0; i < kPageSize; ++i) {
    if (!appendNext()) {
      if (wasEmpty && !failed()) {
        loadLastPage();
        return;
      }
      break;
    }
  }
  drawPage();
}

void Browser::loadBackward() {
  for (int i = 0; i < kPageSize && prependPrevious(); ++i) {
  }
  drawPage();
}

void Browser::reloadAtRecord() {
  CRVG.setFromBuffer(pending_);
  if (pending_ == 0 && readNext()) {
    pending_ = CRVG.recordNumber();
    stepBack();
  }
  page_.clear();
  loadForward();
}

void Browser::reloadSamePage() {
  if (page_.empty()) {
    loadFirstPage();
    return;
  }
  const PageEntry first = page_.front();
  CRV.DESCRIPTION = first.description;
  CRVG.setFromBuffer(first.recno);
  page_.clear();
  loadForward();
}

// On an empty page (the lists deal with an empty file before any scroll key, but a page can
// also empty under the list) both anchors fall back to the start of the key.
void Browser::anchorAfterLast() {
  if (page_.empty()) {
    CRVG.set();
    return;
  }
  const PageEntry& last = page_.back();
  CRV.DESCRIPTION = last.description;
  CRVG.setFromBuffer(last.recno);
  readNext();
}

void Browser::anchorBeforeFirst() {
  if (page_.empty()) {
    CRVG.set();
    return;
  }
  const PageEntry& first = page_.front();
  CRV.DESCRIPTION = first.description;
  CRVG.setFromBuffer(first.recno);
  readPrevious();
}

bool Browser::readSelected() {
  if (bar_ < 1 || bar_ > entries()) return false;
  return readNumber(page_[static_cast<std::size_t>(bar_ - 1)].recno);
}

}  // namespace browse
