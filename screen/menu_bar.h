// A menu's highlight bar as a value: where its items stand and which one is under the bar.
// Each menu key maps it to the next bar and an outcome, without touching the screen.
#pragma once

#include <vector>

#include "screen/screen.h"

namespace scr {

struct MenuBar {
  struct Stop {
    Pos at;           // the item's position on the screen (only its relation to the others counts)
    int initial = 0;  // its first non-blank character in code page 437, upper-cased; 0 for none
  };
  std::vector<Stop> stops;  // in declaration order
  bool required = false;    // a required menu chooses or wraps where another would be left
  int bar = 0;              // from 0
};

enum class MenuOutcome { Moved, Beep, Chosen, LeftForward, LeftBack };

struct MenuStep {
  int bar = 0;  // unchanged unless Moved
  MenuOutcome outcome = MenuOutcome::Moved;
  bool operator==(const MenuStep&) const = default;
};

// The bar of a menu as declared, on item `bar` (clamped to the items; the menu has some).
MenuBar menuBar(const Menu& menu, int bar);

// The bar after one menu key: Enter chooses; Esc leaves backward; the arrows move to the
// nearest item in that direction on the screen, or, with none there, Up leaves backward,
// Down chooses (required) or leaves forward, Left and Right beep; Home and End go to the first
// and the last item; Tab and Shift-Tab step in declaration order, wrapping in a required menu
// and leaving forward / backward in another; a character moves to the next item starting
// with it, letter case ignored. A character that starts no item, and any other key, beeps.
MenuStep press(const MenuBar& menu, int key);

}  // namespace scr
