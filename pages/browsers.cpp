// BROWSERS: the "Select Your Browser Please" menu; it stays open across launches.
#include <string>

#include "pages/procedures.h"
#include "runtime/str.h"
#include "screen/menu.h"
#include "screen/screen.h"

namespace {

// The menu's variable: the chosen item's text, which keeps the highlight on it after a launch.
Str<32> browserChoice;

const scr::ScreenDef& browserMenu() {
  static const scr::ScreenDef def{
      .size = scr::Size{13, 50},
      .at = scr::Pos{6, 16},
      .colour = 0x5F,
      .help = "C6",
      .elements = {
          scr::Paint{{2, 2}, {11, 48}, 0x0F},
          scr::Box{{1, 1}, {13, 50}, scr::Line::Single, 0x4F},
          scr::Text{{2, 13}, "Select Your Browser Please", 0x0F},
          scr::Text{{3, 13}, std::string(26, '*'), 0x0F},
          scr::Control{{3, 16}},
          scr::Control{{3, 16}},
          scr::Menu{.at = {3, 16},
                    .var = browserChoice,
                    .items = {{{5, 20}, "1...Browser 1", RUN_BROWSER, 0x1F},
                              {{7, 20}, "2...Browser 2", RUN_BROWSER2, 0x1F},
                              {{9, 20}, "3...Browser 3", RUN_BROWSER3, 0x1F},
                              {{11, 23}, "Return", {}, 0x1F}},  // leaves the menu
                    .help = "",
                    .attr = {.required = true}},
      }};
  return def;
}

}  // namespace

void BROWSERS() {
  browserChoice = "";
  scr::OpenScreen screen(browserMenu());
  scr::runMenu(screen);
}
