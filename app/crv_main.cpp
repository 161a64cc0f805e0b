// CRV_MAIN: the main menu, the hub every other screen is reached from; leaving it ends the program.
#include "app/procedures.h"
#include "config/procedures.h"
#include "data/str.h"
#include "schemes/procedures.h"
#include "screen/menu.h"
#include "screen/screen.h"

namespace {

constexpr int kExitItem = 6;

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
                        Item{{5, 11}, "1...Define HTML Schemes"},
                        Item{{7, 11}, "2...Create and View_HTML Page"},
                        Item{{9, 11}, "3...Set Default Scheme"},
                        Item{{11, 11}, "4...Auto Set Paths and Programs"},
                        Item{{13, 11}, "5...Manual Access To System File"},
                        Item{{15, 24}, "Exit"},
                    },
                    "",
                    scr::Attr{.required = true}},
      }};
}

}  // namespace

void CRV_MAIN() {
  Str<32> choice;
  const scr::ScreenDef def = mainMenu(choice);
  scr::OpenScreen menu(def);
  scr::runMenu(menu, kExitItem, [](int item) {
    switch (item) {
      case 1: MAINT_SCHEME(); break;
      case 2: READ_TABLE(); break;
      case 3: SET_SCHEME(); break;
      case 4: AUTO_SET(); break;
      case 5: MANUAL_SYS(); break;
      default: break;
    }
  });
}
