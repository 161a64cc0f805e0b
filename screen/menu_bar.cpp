// The keys of a menu field, as a pure function of the bar and the items' places.
#include "screen/menu_bar.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "runtime/cp437.h"
#include "runtime/keys.h"

namespace scr {

namespace {

// Only ASCII letters are folded; a code page 437 byte above 0x7F passes unchanged. Item initials
// and typed characters both go through here, so they meet in the same case.
int upper(int c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }

// Converting first makes an accented initial one byte, comparable with one character code. The
// unsigned cast keeps bytes above 0x7F from turning into negative numbers. An all-blank text gives
// 0.
int initialOf(const std::string& utf8) {
  const std::string text = rt::utf8ToCp437(utf8);
  const std::size_t first = text.find_first_not_of(' ');
  return first == std::string::npos ? 0 : upper(static_cast<unsigned char>(text[first]));
}

MenuStep moved(int bar) { return {bar, MenuOutcome::Moved}; }
MenuStep stays(const MenuBar& m, MenuOutcome outcome) { return {m.bar, outcome}; }

// The strict comparisons leave out the bar's own item. Left and Right stay within its row, while
// Up and Down take an item in any column of another row.
bool inDirection(Pos p, Pos from, int key) {
  switch (key) {
    case key::kUp: return p.row < from.row;
    case key::kDown: return p.row > from.row;
    case key::kLeft: return p.row == from.row && p.col < from.col;
    case key::kRight: return p.row == from.row && p.col > from.col;
    default: return false;
  }
}

// Whether p lies nearer than best, seen from `from` in the key's direction: the nearest row
// first, then the nearest column.
bool nearer(Pos p, Pos best, Pos from, int key) {
  if (key == key::kUp || key == key::kDown) {
    if (p.row != best.row) return key == key::kUp ? p.row > best.row : p.row < best.row;
    // The strict comparison lets the first declared item win a tie: from column 10, items at 5 and
    // 15 in the same row are both 5 away, and the earlier one stays best.
    return std::abs(p.col - from.col) < std::abs(best.col - from.col);
  }
  return key == key::kLeft ? p.col > best.col : p.col < best.col;
}

// The neighbouring item in an arrow's direction on the screen: -1 for none.
int neighbour(const MenuBar& m, int key) {
  // The bar must index an existing stop here; menuBar clamps it to that range when there are
  // items.
  const Pos from = m.stops[static_cast<std::size_t>(m.bar)].at;
  int best = -1;
  for (std::size_t i = 0; i < m.stops.size(); ++i) {
    const Pos p = m.stops[i].at;
    if (inDirection(p, from, key) && (best < 0 || nearer(p, m.stops[static_cast<std::size_t>(best)].at, from, key)))
      best = static_cast<int>(i);
  }
  return best;
}

MenuStep arrow(const MenuBar& m, int key) {
  const int n = neighbour(m, key);
  if (n >= 0) return moved(n);
  if (key == key::kUp) return stays(m, MenuOutcome::LeftBack);
  if (key == key::kDown) return stays(m, m.required ? MenuOutcome::Chosen : MenuOutcome::LeftForward);
  return stays(m, MenuOutcome::Beep);
}

MenuStep nextItem(const MenuBar& m) {
  const int count = static_cast<int>(m.stops.size());
  if (m.bar + 1 < count) return moved(m.bar + 1);
  return m.required ? moved(0) : stays(m, MenuOutcome::LeftForward);
}

MenuStep previousItem(const MenuBar& m) {
  if (m.bar > 0) return moved(m.bar - 1);
  return m.required ? moved(static_cast<int>(m.stops.size()) - 1) : stays(m, MenuOutcome::LeftBack);
}

// The next item after the bar, wrapping, that starts with the character.
MenuStep jump(const MenuBar& m, int c) {
  const int count = static_cast<int>(m.stops.size());
  // Counting up to count itself tests the bar's own item last. With 3 items and the bar on 1, the
  // order is 2, 0, 1, so an item that alone has the initial yields Moved onto itself, not Beep.
  for (int i = 1; i <= count; ++i) {
    const int j = (m.bar + i) % count;
    if (m.stops[static_cast<std::size_t>(j)].initial == upper(c)) return moved(j);
  }
  return stays(m, MenuOutcome::Beep);
}

}  // namespace

MenuBar menuBar(const Menu& menu, int bar) {
  MenuBar m;
  for (const Item& item : menu.items) m.stops.push_back({item.at, initialOf(item.text)});
  m.required = menu.attr.required;
  // The inner max keeps the upper bound at 0 or more, as std::clamp needs its bounds in order. Bar
  // 7 on 3 items becomes 2.
  m.bar = std::clamp(bar, 0, std::max(0, static_cast<int>(menu.items.size()) - 1));
  return m;
}

MenuStep press(const MenuBar& m, int code) {
  switch (code) {
    case key::kEnter: return stays(m, MenuOutcome::Chosen);
    case key::kEsc: return stays(m, MenuOutcome::LeftBack);
    case key::kUp:
    case key::kDown:
    case key::kLeft:
    case key::kRight: return arrow(m, code);
    case key::kHome: return moved(0);
    case key::kEnd: return moved(static_cast<int>(m.stops.size()) - 1);
    case key::kTab: return nextItem(m);
    case key::kShiftTab: return previousItem(m);
    default: return key::isCharacter(code) ? jump(m, code) : stays(m, MenuOutcome::Beep);
  }
}

}  // namespace scr
