// The menu cycle: two invisible control fields in front of a menu field.
#include "screen/menu.h"

#include <string>

#include "screen/screen_impl.h"

namespace scr {

namespace {

// The number of the screen's menu field, 0 when it has none.
int menuField(const Window& w) {
  for (int f = 1; f <= w.fieldCount(); ++f)
    if (std::holds_alternative<Menu>(w.elementOf(f))) return f;
  return 0;
}

}  // namespace

void runMenu(OpenScreen& screen) {
  Window& w = screen.window();
  const int menu = menuField(w);
  if (menu == 0) return;
  const std::vector<Item>& items = std::get<Menu>(w.elementOf(menu)).items;
  constexpr int kFirst = 1;         // Esc here leaves the menu
  const int inFront = menu - 1;     // passes input on to the menu, or back to the first field
  hideCursor();
  if (const Var& var = std::get<Menu>(w.elementOf(menu)).var; var.bound()) var.set("");
  w.resetKey();
  screen.select(kFirst);
  for (;;) {
    screen.alertClear();
    screen.alert(key::kCtrlEsc);
    screen.alert(key::kCtrlEnter);
    screen.accept();
    const int code = screen.keyCode();
    const int field = screen.field();
    if (code == key::kCtrlEsc) return;
    if (code == key::kCtrlEnter) {
      screen.update();
      screen.select(field);
      screen.selectAuto();
      continue;
    }
    if (field == kFirst) {
      if (code == key::kEsc) return;
    } else if (field == inFront) {
      screen.select(code == key::kEsc ? kFirst : menu);
    } else if (field == menu) {
      const int item = screen.choice();
      if (item < 1 || item > static_cast<int>(items.size())) continue;  // left without a choice
      const std::function<void()>& action = items[static_cast<std::size_t>(item - 1)].action;
      if (!action) return;
      action();
      // Keys pressed inside the called procedure never count here.
      w.resetKey();
    }
  }
}

}  // namespace scr
