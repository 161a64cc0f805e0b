// The menu cycle: two invisible control fields in front of a menu field.
#include "screen/menu.h"

#include <string>

#include "screen/screen_impl.h"

namespace scr {

void runMenu(OpenScreen& screen, int lastItem, const std::function<void(int item)>& onChoice) {
  Window& w = screen.window();
  hideCursor();
  if (w.fieldCount() >= 3) {
    if (const Menu* m = std::get_if<Menu>(&w.elementOf(3)); m && m->var.bound()) m->var.set("");
  }
  w.resetKey();
  screen.select(1);
  for (;;) {
    screen.alertClear();
    screen.alert(key::kCtrlEsc);
    screen.alert(key::kCtrlEnter);
    screen.accept();
    const int code = screen.keyCode();
    if (code == key::kCtrlEsc) return;
    if (code == key::kCtrlEnter) {
      screen.update();
      screen.select(screen.field());
      screen.selectAuto();
      continue;
    }
    switch (screen.field()) {
      case 1:
        if (code == key::kEsc) return;
        break;
      case 2:
        screen.select(code == key::kEsc ? 1 : 3);
        break;
      case 3: {
        const int item = screen.choice();
        if (item == lastItem) return;
        if (item >= 1 && item < lastItem) {
          if (onChoice) onChoice(item);
          // Keys pressed inside the called procedure never count here.
          w.resetKey();
        }
        break;
      }
      default:
        break;
    }
  }
}

}  // namespace scr
