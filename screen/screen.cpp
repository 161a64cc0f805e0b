// The screen model: one cell buffer, the window stack, and the screen-wide operations.
#include "screen/screen.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "runtime/cp437.h"
#include "runtime/help.h"
#include "screen/overloaded.h"
#include "screen/screen_impl.h"

namespace scr {

// ---- Var ----------------------------------------------------------------------------------------

std::string Var::get() const {
  // Text is taken by its width, not up to a terminator, so padding blanks are part of the value.
  // Numbers come back as plain digits without padding.
  if (text_) return std::string(text_, width_);
  if (short_) return std::to_string(*short_);
  if (long_) return std::to_string(*long_);
  return {};
}

namespace {
// Reads the longest numeric start after leading blanks, drops the fraction and limits the result
// to T. For a 16-bit T, "12.9" gives 12, "-3.7" gives -3 and "70000" gives 32767; a blank or
// non-numeric value gives 0.
template <class T>
T parseNumber(std::string_view value) {
  // strtod needs a terminated string, which a string_view does not promise, hence the copy.
  std::string s(value);
  const char* p = s.c_str();
  while (*p == ' ') ++p;
  if (*p == '\0') return 0;
  char* end = nullptr;
  double d = std::strtod(p, &end);
  // An unmoved end means no number was found. strtod also accepts "nan", which would pass both
  // range checks below and reach a cast that is undefined for it.
  if (end == p || std::isnan(d)) return 0;
  d = std::trunc(d);
  // The limits are compared as doubles before the cast, because converting an out-of-range double
  // to an integer is undefined. Infinities end at the limits too.
  if (d < static_cast<double>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
  if (d > static_cast<double>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
  return static_cast<T>(d);
}
}  // namespace

// The method is const because it changes the variable pointed to, not the Var. An unbound Var
// ignores the value.
void Var::set(std::string_view value) const {
  if (text_) {
    // A longer value is cut at the width and a shorter one is filled up with blanks, so nothing of
    // the old text remains: "ab" in a width of 4 is stored as "ab" and two blanks.
    std::size_t n = std::min(value.size(), width_);
    std::copy_n(value.data(), n, text_);
    std::fill(text_ + n, text_ + width_, ' ');
  } else if (short_) {
    *short_ = parseNumber<std::int16_t>(value);
  } else if (long_) {
    *long_ = parseNumber<std::int32_t>(value);
  }
}

// ---- The process-wide screen ---------------------------------------------------------------------

namespace {

// The state shared by the whole process. The stack runs from the bottom window to the top one and
// does not own them; each Window belongs to its OpenScreen, which takes it off the stack before
// destroying it.
struct ScreenState {
  rt::CellBuffer cells;
  rt::Cursor cursor;
  std::vector<Window*> stack;
  int override = -1;  // colour set by setColours, -1 for none
  int writtenRow = 0;
  int writtenCol = 0;
  std::function<void()> endHandler;
};

// Built on the first call, so code that runs during static initialisation can already use the
// screen.
ScreenState& state() {
  static ScreenState s = [] {
    ScreenState st;
    st.cells.fill({' ', 0x07});
    return st;
  }();
  return s;
}

}  // namespace

namespace detail {

rt::CellBuffer& cells() { return state().cells; }
rt::Cursor& cursor() { return state().cursor; }
std::vector<Window*>& stack() { return state().stack; }
Window* top() { return state().stack.empty() ? nullptr : state().stack.back(); }

// A colour set by setColours wins over the top window's, and 0x07 serves when there is neither.
int currentColour() {
  if (state().override >= 0) return state().override;
  if (Window* w = top()) return w->colour();
  return 0x07;
}

// Writes one row and clips at both edges, without wrapping to the next row. "ABCDE" at column -1
// skips 2 bytes and puts "CDE" at column 1. The text must already be in code page 437, one byte
// for each cell.
void put(int row, int col, std::string_view bytes, int attr) {
  if (row < 1 || row > rt::kRows) return;
  const std::size_t skip = col < 1 ? static_cast<std::size_t>(1 - col) : 0;
  if (skip >= bytes.size()) return;
  const int first = col + static_cast<int>(skip);
  if (first > rt::kCols) return;
  const std::size_t n = std::min(bytes.size() - skip, static_cast<std::size_t>(rt::kCols - first + 1));
  // A row's cells lie side by side.
  putCells(&state().cells.at(row, first), bytes.data() + skip, n, static_cast<std::uint8_t>(attr));
}

// Does no clipping of its own: the caller must ensure that n cells and n bytes exist from the
// given pointers on.
void putCells(rt::Cell* cells, const char* from, std::size_t n, std::uint8_t attr) {
  std::size_t i = 0;
#ifdef __SSE2__
  // Eight cells a step, each byte paired with the attribute: the page generator rewrites its
  // file field for every file of a large directory.
  static_assert(sizeof(rt::Cell) == 2 && offsetof(rt::Cell, ch) == 0 && offsetof(rt::Cell, attr) == 1);
  // The overlapping last step starts at n - 8, so it needs at least eight cells; shorter runs take
  // the plain loop at the end.
  if (n >= 8) {
    const __m128i attrs = _mm_set1_epi8(static_cast<char>(attr));
    auto eight = [&](std::size_t at) {
      const __m128i chars = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(from + at));
      // Interleaving the two registers gives character, attribute, character, attribute, which is
      // exactly the memory layout of eight cells.
      _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + at), _mm_unpacklo_epi8(chars, attrs));
    };
    for (; i + 8 <= n; i += 8) eight(i);
    // For n = 13 the loop writes cells 0 to 7 and this step writes 5 to 12. Cells 5 to 7 get the
    // same values twice, and nothing past the run is touched.
    if (i < n) eight(n - 8);  // the last cells again, overlapping the step before
    return;
  }
#endif
  for (; i < n; ++i) cells[i] = {static_cast<std::uint8_t>(from[i]), attr};
}

// Changes attributes only and leaves the characters, so it can colour an area already written.
// Cells off the screen are skipped.
void paint(int row, int col, int rows, int cols, int attr) {
  for (int r = row; r < row + rows; ++r)
    for (int c = col; c < col + cols; ++c)
      if (rt::CellBuffer::inside(r, c)) state().cells.at(r, c).attr = static_cast<std::uint8_t>(attr);
}

// Remembers where the last output ended; placeWindow puts a window relative to it when the
// declared position is missing or does not fit.
void noteWritten(int row, int lastCol) {
  state().writtenRow = row;
  state().writtenCol = lastCol;
}

// Numbers show left-aligned and zero as a blank field, so that typing in insert mode (as the
// forms' number fields do) starts from an empty field rather than in front of a "0".
std::string entryText(const Var& var) {
  if (!var.bound()) return {};
  std::string v = var.get();
  // The blank survives the way back: storeField hands it to Var::set, where parseNumber reads a
  // blank as 0.
  return var.isNumber() && v == "0" ? std::string() : v;
}

bool isHelpKey(int code) { return code == key::kF1 || code == key::kShiftF1; }

// Each round presents the cells again, so the screen is redrawn after help closes. With no help
// text, a help key is returned to the caller like any other key.
int readKey(const std::string& help) {
  for (;;) {
    rt::terminal().present(state().cells, state().cursor);
    int code = rt::terminal().readKey();
    if (isHelpKey(code) && !help.empty()) {
      showHelp(help);
      continue;
    }
    return code;
  }
}

}  // namespace detail

using detail::put;

// ---- Windows ------------------------------------------------------------------------------------

namespace {

// Moves an element `rows` rows lower.
void shiftRows(Element& e, int rows) {
  std::visit(overloaded{
                 [](Repeat&) {},
                 [rows](Menu& m) {
                   // A menu's items carry positions of their own, so they have to move along with
                   // the menu.
                   m.at.row += rows;
                   for (Item& item : m.items) item.at.row += rows;
                 },
                 [rows](auto& el) { el.at.row += rows; },
             },
             e);
}

// Replaces each Repeat and the elements it covers by copies, round after round, so the fields of
// one row stay together in the field order. An element at row 5 with count 3 and rowStep 2 appears
// at rows 5, 7 and 9. A count of 0 drops the covered elements.
std::vector<Element> expandRepeats(const std::vector<Element>& in) {
  std::vector<Element> out;
  for (std::size_t i = 0; i < in.size(); ++i) {
    const Repeat* rep = std::get_if<Repeat>(&in[i]);
    if (!rep) {
      out.push_back(in[i]);
      continue;
    }
    std::size_t first = i + 1;
    // A Repeat that asks for more elements than follow it covers those up to the end of the list.
    std::size_t last = std::min(in.size(), first + static_cast<std::size_t>(std::max(rep->elements, 0)));
    for (int k = 0; k < rep->count; ++k)
      for (std::size_t j = first; j < last; ++j) {
        // A Repeat inside the covered range is not expanded; the elements after it are copied once
        // a round like the others.
        if (std::holds_alternative<Repeat>(in[j])) continue;
        Element copy = in[j];
        shiftRows(copy, k * rep->rowStep);
        out.push_back(std::move(copy));
      }
    // The loop's own increment then goes on just behind the covered elements. When none are
    // covered, last is i + 1 and i stays as it is.
    i = last - 1;
  }
  return out;
}

// What an element is to its window: a field in the cycle, a display string written from
// outside, or a fixed part of the picture.
enum class Role { Field, Display, Fixed };

// The lambdas with an exact type win over the generic one. An element kind added later counts as
// Fixed unless it gets a lambda here, and so would not join the field cycle.
Role roleOf(const Element& e) {
  return std::visit(overloaded{
                        [](const Entry&) { return Role::Field; },
                        [](const Control&) { return Role::Field; },
                        [](const Menu&) { return Role::Field; },
                        [](const Pause&) { return Role::Field; },
                        [](const Point&) { return Role::Field; },
                        [](const Display&) { return Role::Display; },
                        [](const auto&) { return Role::Fixed; },
                    },
                    e);
}

// Where a window opens: at its position when it fits, otherwise after the area last written,
// otherwise centred.
Pos placeWindow(const ScreenDef& def, Size size) {
  // A screen without a size takes the whole screen, so it can only start at the top left.
  if (!def.size) return {1, 1};
  auto fitsRows = [&](int top) { return top >= 1 && top + size.rows - 1 <= rt::kRows; };
  auto fitsCols = [&](int left) { return left >= 1 && left + size.cols - 1 <= rt::kCols; };
  if (def.at && fitsRows(def.at->row) && fitsCols(def.at->col)) return *def.at;

  const int areaRow = state().writtenRow;
  const int areaCol = state().writtenCol;
  Pos p;
  // From here each axis is decided on its own: a declared row that fits is kept even when the
  // declared column does not.
  int below = def.at ? def.at->row : areaRow + 1;
  if (fitsRows(below)) {
    p.row = below;
  } else {
    p.row = (rt::kRows - size.rows) / 2 + 1;
  }
  int after = def.at ? def.at->col : areaCol + 1;
  if (fitsCols(after)) {
    p.col = after;
  } else if (areaCol < size.cols) {
    // Starting after the written area failed, so the window should end at areaCol; when it is
    // wider than that, it would begin left of column 1 and is centred instead. With areaCol 70 and
    // 30 columns, the other branch gives column 41, and the window ends at 70.
    p.col = (rt::kCols - size.cols) / 2 + 1;
  } else {
    p.col = areaCol - size.cols + 1;
  }
  // The inner max keeps the clamp's bounds in order for a window larger than the screen, which
  // then starts at 1.
  p.row = std::clamp(p.row, 1, std::max(1, rt::kRows - size.rows + 1));
  p.col = std::clamp(p.col, 1, std::max(1, rt::kCols - size.cols + 1));
  return p;
}

// Must run before the window draws anything. Cells off the screen are saved as placeholders, so
// that the copy has one cell for each window position, row by row, and swapUnder can walk it with
// a single index.
void saveUnder(Window& w) {
  w.under.clear();
  for (int r = 0; r < w.size.rows; ++r)
    for (int c = 0; c < w.size.cols; ++c) {
      int row = w.origin.row + r, col = w.origin.col + c;
      w.under.push_back(rt::CellBuffer::inside(row, col) ? state().cells.at(row, col) : rt::Cell{});
    }
}

// Swaps the window's area with its saved copy (so calling it twice is a no-op).
void swapUnder(Window& w) {
  std::size_t i = 0;
  for (int r = 0; r < w.size.rows; ++r)
    for (int c = 0; c < w.size.cols; ++c, ++i) {
      int row = w.origin.row + r, col = w.origin.col + c;
      if (rt::CellBuffer::inside(row, col) && i < w.under.size()) std::swap(state().cells.at(row, col), w.under[i]);
    }
}

void removeWindow(Window* w) {
  auto& st = state().stack;
  auto it = std::find(st.begin(), st.end(), w);
  // A window that is not on the stack leaves the cells alone, so nothing is put back for it.
  if (it == st.end()) return;
  // Peel the windows above off (each swap leaves its contents in its copy), put back what was
  // under this one, then lay the others on again over the restored cells.
  std::size_t k = static_cast<std::size_t>(it - st.begin());
  // With A, B, C, D open and B closing, D and C are swapped off, B's saved cells are put back,
  // then C and D are swapped on. C and D thereby save the cells now below them, without B, for
  // their own closing.
  for (std::size_t j = st.size(); j-- > k + 1;) swapUnder(*st[j]);
  swapUnder(*w);
  for (std::size_t j = k + 1; j < st.size(); ++j) swapUnder(*st[j]);
  st.erase(it);
}

}  // namespace

// Only prepares the window; drawing is left to drawAll. The repeats are expanded first because
// fields and displays hold indexes into the expanded list, so def.elements must not be reordered
// or resized afterwards.
Window::Window(const ScreenDef& d) : def(d) {
  def.elements = expandRepeats(d.elements);
  size = d.size.value_or(Size{rt::kRows, rt::kCols});
  origin = placeWindow(d, size);
  for (std::size_t i = 0; i < def.elements.size(); ++i) {
    switch (roleOf(def.elements[i])) {
      case Role::Field: {
        FieldState f;
        f.element = i;
        fields.push_back(f);
        break;
      }
      case Role::Display:
        displays.push_back(i);
        // displayValues runs parallel to displays: the same index gives the element and its text.
        displayValues.emplace_back();
        break;
      case Role::Fixed: break;
    }
  }
}

namespace {
// An element's name, "" for the kinds that have none.
std::string_view nameOf(const Element& e) {
  return std::visit(
      [](const auto& el) -> std::string_view {
        if constexpr (requires { el.name; }) return el.name;
        else return {};
      },
      e);
}
// The variable an element edits or shows, an unbound one for the kinds that have none.
Var varOf(const Element& e) {
  return std::visit(
      [](const auto& el) -> Var {
        if constexpr (requires { el.var; }) return el.var;
        else return {};
      },
      e);
}
}  // namespace

// Field numbers start at 1, which leaves 0 for "none". Unbound variables are turned away first,
// since varOf gives an unbound Var for kinds without one and the two could match.
int Window::fieldOn(const Var& var) const {
  if (!var.bound()) return 0;
  for (int f = 1; f <= fieldCount(); ++f)
    if (varOf(elementOf(f)) == var) return f;
  return 0;
}

// An empty name is refused because nameOf gives "" for kinds without a name, and the first of
// those would match.
int Window::fieldNamed(std::string_view name) const {
  if (name.empty()) return 0;
  for (int f = 1; f <= fieldCount(); ++f)
    if (nameOf(elementOf(f)) == name) return f;
  return 0;
}

// Counts display strings only, from 1; the result is not a field number.
int Window::displayNamed(std::string_view name) const {
  if (name.empty()) return 0;
  for (std::size_t n = 0; n < displays.size(); ++n)
    if (nameOf(def.elements[displays[n]]) == name) return static_cast<int>(n) + 1;
  return 0;
}

bool Window::alerted(int code) const { return std::find(alerts.begin(), alerts.end(), code) != alerts.end(); }

namespace {
// Line-drawing characters of code page 437.
struct LineSet {
  char topLeft, topRight, bottomLeft, bottomRight, horizontal, vertical, teeLeft, teeRight;
};
const LineSet& lines(Line line) {
  static const LineSet single{'\xDA', '\xBF', '\xC0', '\xD9', '\xC4', '\xB3', '\xC3', '\xB4'};
  static const LineSet dbl{'\xC9', '\xBB', '\xC8', '\xBC', '\xCD', '\xBA', '\xCC', '\xB9'};
  return line == Line::Double ? dbl : single;
}

void drawBox(Pos p, const Box& b, int attr) {
  const int w = b.size.cols, h = b.size.rows;
  // A smaller box has no room for its corners, and w - 2 would turn into a huge length when cast
  // to an unsigned size.
  if (w < 2 || h < 2) return;
  const LineSet& l = lines(b.line);
  const std::string across(static_cast<std::size_t>(w - 2), l.horizontal);
  put(p.row, p.col, l.topLeft + across + l.topRight, attr);
  // The two sides are written one character at a time, so whatever stands inside the frame is
  // kept.
  for (int r = 1; r < h - 1; ++r) {
    put(p.row + r, p.col, std::string(1, l.vertical), attr);
    put(p.row + r, p.col + w - 1, std::string(1, l.vertical), attr);
  }
  put(p.row + h - 1, p.col, l.bottomLeft + across + l.bottomRight, attr);
}

void drawSeparator(Pos p, const Separator& s, int attr) {
  if (s.width < 2) return;
  const LineSet& l = lines(s.line);
  put(p.row, p.col, l.teeLeft + std::string(static_cast<std::size_t>(s.width - 2), l.horizontal) + l.teeRight, attr);
}
}  // namespace

void Window::drawAll() {
  // Texts, frames and paints first, in order; then the fields and display strings.
  for (const Element& e : def.elements) {
    std::visit(overloaded{
                   [&](const Text& t) {
                     const Pos p = screenPos(t.at);
                     put(p.row, p.col, rt::utf8ToCp437(t.text), colourOf(t.colour));
                   },
                   [&](const Box& b) { drawBox(screenPos(b.at), b, colourOf(b.colour)); },
                   [&](const Separator& s) { drawSeparator(screenPos(s.at), s, colourOf(s.colour)); },
                   [&](const Paint& pt) {
                     const Pos p = screenPos(pt.at);
                     detail::paint(p.row, p.col, pt.size.rows, pt.size.cols, pt.colour);
                   },
                   [](const auto&) {},  // fields and display strings: below
               },
               e);
  }
  for (int f = 1; f <= fieldCount(); ++f) {
    // drawField shows the buffer or the bar in the field's state, not the variable, so the value
    // must be loaded first.
    loadField(f);
    drawField(f, false);
  }
  for (int n = 1; n <= static_cast<int>(displays.size()); ++n) drawDisplay(n);
}

// Takes a number from 1. The value is followed by blanks up to the width, so a short text wipes
// out a longer one shown before.
void Window::drawDisplay(int n) {
  const Display& d = std::get<Display>(def.elements[displays[n - 1]]);
  const std::string_view v = displayValues[n - 1];
  const std::size_t width = static_cast<std::size_t>(std::max(d.width, 0));
  const std::size_t shown = std::min(v.size(), width);
  const Pos p = screenPos(d.at);
  const int attr = colourOf(d.colour);
  put(p.row, p.col, v.substr(0, shown), attr);
  static const std::string blanks(rt::kCols, ' ');
  // The blanks reach at most one full screen row, which is enough because put cuts at the right
  // edge anyway.
  if (shown < width) put(p.row, p.col + static_cast<int>(shown), std::string_view(blanks).substr(0, width - shown), attr);
}

// Replaces what the field holds: an edit that storeField has not yet written to the variable is
// lost.
void Window::loadField(int field) {
  FieldState& fs = fields[field - 1];
  std::visit(overloaded{
                 [&](const Entry& en) {
                   std::string v = detail::entryText(en.var);
                   // Cuts a longer value and pads a shorter one, so the buffer always has the
                   // entry's full width.
                   v.resize(static_cast<std::size_t>(entryWidth(en)), ' ');
                   fs.buffer = v;
                   fs.scroll = 0;
                 },
                 [&](const Menu&) { menuStartBar(field); },
                 [](const auto&) {},  // nothing else holds a value of its own
             },
             def.elements[fs.element]);
}

// Only entries are written back from here. Var::set does the conversion, so a number field's
// padded text becomes a number again.
void Window::storeField(int field) {
  FieldState& fs = fields[field - 1];
  if (const Entry* en = std::get_if<Entry>(&def.elements[fs.element])) {
    if (en->var.bound()) en->var.set(fs.buffer);
  }
}

// Finds the item whose text equals the variable's value, both in code page 437 and clipped. The
// first match wins; an unbound variable, an empty value or one that matches no item puts the bar
// on the first item.
void Window::menuStartBar(int field) {
  FieldState& fs = fields[field - 1];
  const Menu& m = std::get<Menu>(def.elements[fs.element]);
  fs.bar = 0;
  if (!m.var.bound()) return;
  std::string value = clip(m.var.get());
  for (std::size_t i = 0; i < m.items.size(); ++i)
    if (!value.empty() && clip(rt::utf8ToCp437(m.items[i].text)) == value) {
      fs.bar = static_cast<int>(i);
      return;
    }
}

namespace {
// An item's colour: its own, or the bar's when it is under the bar.
int itemColour(const Window& w, const Menu& m, const Item& item, bool underBar) {
  const int own = w.colourOf(item.colour);
  if (!underBar) return own;
  // A menu without a colour of its own marks the bar by reversing the item's colour. Otherwise the
  // menu's colour is the bar's, reversed if the attribute asks for it, and the item's own colour
  // does not count.
  if (m.colour == kWindowColour) return reversed(own);
  return m.attr.reverse ? reversed(m.colour) : m.colour;
}
}  // namespace

// Draws from the field's state without loading it. The editing flag matters only to entries with
// the reverse attribute and to points.
void Window::drawField(int field, bool editing) {
  const FieldState& fs = fields[field - 1];
  std::visit(overloaded{
                 [&](const Entry& en) {
                   const int attr = colourOf(en.colour);
                   detail::drawEntryText(screenPos(en.at), fs.buffer, fs.scroll, entryShown(en),
                                         editing && en.attr.reverse ? reversed(attr) : attr);
                 },
                 [&](const Menu& m) {
                   // Every item is drawn again, which also takes the highlight off the item the
                   // bar has left.
                   for (std::size_t i = 0; i < m.items.size(); ++i) {
                     const Item& item = m.items[i];
                     const Pos p = screenPos(item.at);
                     put(p.row, p.col, rt::utf8ToCp437(item.text), itemColour(*this, m, item, static_cast<int>(i) == fs.bar));
                   }
                 },
                 [&](const Point& pt) {
                   // The index counts from 1, so index 3 of a point at row 5 highlights row 7.
                   // Without an index, or with one outside 1 .. rows, nothing is highlighted.
                   if (!editing || !pt.index || *pt.index < 1 || *pt.index > pt.rows) return;
                   const Pos p = screenPos({pt.at.row + *pt.index - 1, pt.at.col});
                   detail::paint(p.row, p.col, 1, pt.width, pt.colour == kWindowColour ? reversed(def.colour) : pt.colour);
                 },
                 [](const auto&) {},  // controls and pauses show nothing
             },
             def.elements[fs.element]);
}

// ---- OpenScreen ---------------------------------------------------------------------------------

OpenScreen::OpenScreen(const ScreenDef& def) : window_(std::make_unique<Window>(def)) {
  Window& w = *window_;
  // The order matters: the cells are saved before they are blanked, and the window is on the stack
  // before it draws, so that removeWindow can find it and restore the cells if drawAll throws.
  saveUnder(w);
  for (int r = 0; r < w.size.rows; ++r) put(w.origin.row + r, w.origin.col, std::string(w.size.cols, ' '), w.colour());
  state().stack.push_back(&w);
  try {
    w.drawAll();
  } catch (...) {
    // The destructor will not run: leave no pointer to the window on the stack.
    removeWindow(&w);
    throw;
  }
}

OpenScreen::~OpenScreen() { close(); }

// May be called again, as the destructor does after an explicit close. The other methods use the
// window without checking, so they must not be called once it is closed.
void OpenScreen::close() {
  if (!window_) return;
  removeWindow(window_.get());
  window_.reset();
}

void OpenScreen::display() { display(1, window_->fieldCount()); }
// Reloads the fields from their variables and redraws them, dropping edits not stored by update.
// The range is cut to the existing fields, and an empty range does nothing.
void OpenScreen::display(int first, int last) {
  Window& w = *window_;
  first = std::max(first, 1);
  last = std::min(last, w.fieldCount());
  for (int f = first; f <= last; ++f) {
    w.loadField(f);
    w.drawField(f, false);
  }
}

void OpenScreen::update() { update(1, window_->fieldCount()); }
// The reverse of display: writes the entries' buffers to their variables and leaves the picture as
// it is.
void OpenScreen::update(int first, int last) {
  Window& w = *window_;
  first = std::max(first, 1);
  last = std::min(last, w.fieldCount());
  for (int f = first; f <= last; ++f) w.storeField(f);
}

void OpenScreen::setDisplay(int n, std::string_view text) {
  Window& w = *window_;
  if (n < 1 || n > static_cast<int>(w.displays.size())) return;
  // The whole text is kept even when it is wider than the display; drawDisplay cuts only what is
  // shown.
  w.displayValues[n - 1].assign(text);
  w.drawDisplay(n);
}

void OpenScreen::setDisplay(std::string_view name, std::string_view text) {
  // An unknown name gives 0, which skips the call.
  if (const int n = window_->displayNamed(name)) setDisplay(n, text);
}

// Display strings without a variable keep the text last given to setDisplay.
void OpenScreen::refreshDisplays() {
  Window& w = *window_;
  for (std::size_t n = 0; n < w.displays.size(); ++n) {
    const Var& var = std::get<Display>(w.def.elements[w.displays[n]]).var;
    if (var.bound()) setDisplay(static_cast<int>(n) + 1, var.get());
  }
}

DisplayWriter OpenScreen::displayWriter(std::string_view name) { return displayWriter(window_->displayNamed(name)); }

// The writer points straight into the stored value and the screen cells. Giving the display a new
// text may move the value, and closing the screen destroys it, so a new writer is needed after
// either. For a number that names no display it stays empty.
DisplayWriter OpenScreen::displayWriter(int n) {
  Window& w = *window_;
  DisplayWriter writer;
  if (n < 1 || n > static_cast<int>(w.displays.size())) return writer;
  const Display& d = std::get<Display>(w.def.elements[w.displays[n - 1]]);
  std::string& value = w.displayValues[n - 1];
  writer.value_ = value.data();
  // The length is that of the current value, so setDisplay must first give the display a text as
  // long as the writer is to fill. A display still empty leaves no room to write.
  writer.length_ = value.size();
  const Pos p = w.screenPos(d.at);
  if (rt::CellBuffer::inside(p.row, p.col)) {
    writer.cells_ = &detail::cells().at(p.row, p.col);
    // The shown part ends at the value's end, the display's width or the screen's right edge,
    // whichever comes first.
    writer.visible_ = std::min({value.size(), static_cast<std::size_t>(std::max(d.width, 0)),
                                static_cast<std::size_t>(rt::kCols - p.col + 1)});
  }
  writer.attr_ = static_cast<std::uint8_t>(w.colourOf(d.colour));
  return writer;
}

// Overwrites part of the value without making it longer. With length 10, "abcd" from position 8
// stores only "ab".
void DisplayWriter::write(std::size_t from, std::string_view text) {
  if (from >= length_) return;
  const std::size_t n = std::min(text.size(), length_ - from);
  if (n > 0) std::memcpy(value_ + from, text.data(), n);
  // With 9 visible positions, that same write changes one cell; the second byte is only kept in
  // the value.
  if (from < visible_) detail::putCells(cells_ + from, text.data(), std::min(n, visible_ - from), attr_);
}

// Selecting clears the automatic pass, so selectAuto has to come after select, as runMenu does it.
void OpenScreen::select(int field) {
  window_->selected = field;
  window_->autoPass = false;
}
// Relative to the field accept just completed (before the first accept, the selected one).
void OpenScreen::selectRelative(int k) { select((window_->completed > 0 ? window_->completed : window_->selected) + k); }
void OpenScreen::selectAuto() { window_->autoPass = true; }
bool OpenScreen::autoPass() const { return window_->autoPass; }
void OpenScreen::accept() { window_->accept(); }
int OpenScreen::field() const { return window_->completed; }
int OpenScreen::selected() const { return window_->selected; }
int OpenScreen::keyCode() const { return window_->key; }
int OpenScreen::choice() const { return window_->choice; }
int OpenScreen::fieldOn(const Var& var) const { return window_->fieldOn(var); }
int OpenScreen::fieldNamed(std::string_view name) const { return window_->fieldNamed(name); }
void OpenScreen::alert(int code) {
  // At most 16 keys are kept; further ones are ignored without notice.
  if (window_->alerts.size() < 16) window_->alerts.push_back(code);
}
void OpenScreen::alertClear() { window_->alerts.clear(); }
Pos OpenScreen::origin() const { return window_->origin; }
Size OpenScreen::size() const { return window_->size; }
Window& OpenScreen::window() { return *window_; }

// ---- Screen-wide operations ---------------------------------------------------------------------

void show(int row, int col, std::string_view text) {
  put(row, col, text, detail::currentColour());
  // The noted column is that of the last character, at most kCols: 5 characters at column 10 note
  // 14. An empty text leaves the earlier position in place.
  if (!text.empty()) detail::noteWritten(row, std::min(col + static_cast<int>(text.size()) - 1, rt::kCols));
}

// Clears the cells of open windows too, but changes only the buffer; the terminal shows it at the
// next present.
void blank() { state().cells.fill({' ', static_cast<std::uint8_t>(detail::currentColour())}); }

void blank(int row, int col, int rows, int cols) {
  const auto attr = static_cast<std::uint8_t>(detail::currentColour());
  for (int r = row; r < row + rows; ++r)
    for (int c = col; c < col + cols; ++c)
      if (rt::CellBuffer::inside(r, c)) state().cells.at(r, c) = {' ', attr};
}

// Packs the background into the high four bits and the foreground into the low four: 14 on 1 gives
// 0x1E. currentColour returns it until the form without arguments or resetScreens removes it.
void setColours(int fg, int bg) { state().override = ((bg & 0x0F) << 4 | (fg & 0x0F)) & 0xFF; }
void setColours() { state().override = -1; }

void scroll(int row, int col, int rows, int cols, int count) {
  // A count of 0, or one beyond the screen's height, scrolls one row up.
  if (count == 0 || count > rt::kRows || count < -rt::kRows) count = 1;
  const rt::Cell blankCell{' ', static_cast<std::uint8_t>(detail::currentColour())};
  auto cell = [](int r, int c) -> rt::Cell* {
    return rt::CellBuffer::inside(r, c) ? &state().cells.at(r, c) : nullptr;
  };
  // Scrolling by the area's height or more leaves only blank rows.
  const int n = std::min(std::abs(count), rows);
  for (int i = 0; i < rows; ++i) {
    // Up: row i takes row i + n; down: walk from the bottom, row takes row - n.
    int r = count > 0 ? row + i : row + rows - 1 - i;
    int from = count > 0 ? r + n : r - n;
    // With 5 rows scrolled up by 2, rows 0 to 2 take rows 2 to 4, and rows 3 and 4 become blank.
    // Walking in the direction the text comes from reads each row before it is overwritten.
    bool inside = i + n < rows;
    for (int c = col; c < col + cols; ++c) {
      rt::Cell* dst = cell(r, c);
      if (!dst) continue;
      // A source cell off the screen counts as blank.
      rt::Cell* src = inside ? cell(from, c) : nullptr;
      *dst = src ? *src : blankCell;
    }
  }
}

void setCursor(int row, int col) { state().cursor = {true, row, col}; }
void hideCursor() { state().cursor.visible = false; }
void beep() { rt::terminal().beep(); }

// A help key shows the top window's help; with no window open, or one without help, it is returned
// as the answer.
int ask() {
  Window* w = detail::top();
  return detail::readKey(w ? w->def.help : std::string());
}

// Presents before it looks for a key, so a loop that polls also keeps the picture up to date.
int keyboard() {
  rt::terminal().present(state().cells, state().cursor);
  return rt::terminal().peekKey(0);
}

void refresh() { rt::terminal().present(state().cells, state().cursor); }

std::int64_t clockMs() { return rt::terminal().clockMs(); }

// Cuts the text to n first, then trims the blanks on both sides and centres what is left. The
// result has exactly n characters, or none when n is 0 or less.
std::string centred(std::string_view text, int n) {
  if (n <= 0) return {};
  std::string s(text.substr(0, std::min(text.size(), static_cast<std::size_t>(n))));
  s.resize(static_cast<std::size_t>(n), ' ');
  std::size_t a = s.find_first_not_of(' ');
  std::string t = a == std::string::npos ? std::string() : s.substr(a, s.find_last_not_of(' ') - a + 1);
  // The added 1 puts an odd spare blank in front: "abc" in 6 gets 2 blanks before it and 1 after.
  std::size_t lead = (static_cast<std::size_t>(n) - t.size() + 1) / 2;
  std::string out(lead, ' ');
  out += t;
  out.resize(static_cast<std::size_t>(n), ' ');
  return out;
}

void nameHelpFile(std::string_view name) { rt::nameHelpFile(name); }

int openScreens() { return static_cast<int>(state().stack.size()); }

// Restores the cells, cursor, colour override and last written position to their starting values.
// The end handler stays set.
void resetScreens() {
  ScreenState& st = state();
  // Open screens are owned by their procedures; forgetting them here makes their later
  // close a no-op on the stack.
  st.stack.clear();
  st.cells.fill({' ', 0x07});
  st.cursor = {};
  st.override = -1;
  st.writtenRow = 0;
  st.writtenCol = 0;
}

// The handler runs before the exit, while the open screens still exist: std::exit does not unwind
// the stack, so the destructors of screens held in local variables do not run.
void endProgram() {
  if (state().endHandler) state().endHandler();
  std::exit(0);
}

// Replaces the earlier handler; an empty function removes it, and endProgram then simply exits.
void setEndProgramHandler(std::function<void()> handler) { state().endHandler = std::move(handler); }

}  // namespace scr
