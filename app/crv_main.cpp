// CRV_MAIN: the main menu, the hub every other screen is reached from; leaving it ends the program.
#include "app/procedures.h"
#include "config/procedures.h"
#include "runtime/str.h"
#include "schemes/procedures.h"
#include "screen/menu.h"
#include "screen/screen.h"

namespace {

// The menu field's variable is the caller's: it keeps the item chosen last, so the bar comes
// back on it when the called procedure returns.
scr::ScreenDef mainMenu(Str<32>& choice) {
  using scr::Item;
  using scr::Line;
  constexpr int frame = 0x4F;
  return scr::ScreenDef{
      .size = scr::Size{16, 50},
      .at = scr::Pos{4, 16},
      .colour = 0x1F,
      .help = "C1",
      .elements = {
          scr::Box{{1, 1}, {16, 50}, Line::Single, frame},
          scr::Separator{{3, 1}, 50, Line::Single, frame},
          scr::Text{{2, 9}, "Create HTML Pages From Your Images"},
          scr::Control{{2, 43}},
          scr::Control{{2, 43}},
          scr::Menu{{2, 43},
                    choice,
                    {
                        Item{{5, 11}, "1...Define HTML Schemes", MAINT_SCHEME},
                        Item{{7, 11}, "2...Create and View_HTML Page", READ_TABLE},
                        Item{{9, 11}, "3...Set Default Scheme", SET_SCHEME},
                        Item{{11, 11}, "4...Auto Set Paths and Programs", AUTO_SET},
                        Item{{13, 11}, "5...Manual Access To System File", MANUAL_SYS},
                        Item{{15, 24}, "Exit"},  // leaves the menu: the program ends
                    },
                    "",
                    scr::Attr{.required = true}},
      }};
}

}  // namespace

void CRV_MAIN() {
  Str<32> choice;
  scr::OpenScreen menu(mainMenu(choice));
  scr::runMenu(menu);
}
