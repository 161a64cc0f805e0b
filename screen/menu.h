// The menu cycle shared by the main menu and the browser choice: two invisible control fields
// in front of a menu field; Esc backs out through them.
#pragma once

#include "screen/screen.h"

namespace scr {

// Runs the cycle on an open menu screen whose fields are two control entries and then the
// menu. Choosing an item calls its action and the cycle goes on, the bar back on that item;
// choosing an item without one (the menu's "Exit" or "Return") returns, as Esc and Ctrl-Esc do.
void runMenu(OpenScreen& screen);

}  // namespace scr
