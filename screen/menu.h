// The menu cycle shared by the main menu and the browser choice: two invisible control fields
// in front of a menu field; Esc backs out through them.
#pragma once

#include <functional>

#include "screen/screen.h"

namespace scr {

// Runs the cycle on an open menu screen whose fields are: 1 and 2 control entries, 3 the menu.
// onChoice(n) is called for items 1..last-1 and the cycle goes on; the last item returns.
void runMenu(OpenScreen& screen, int lastItem, const std::function<void(int item)>& onChoice);

}  // namespace scr
