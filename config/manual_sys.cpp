// MANUAL_SYS: "Your System Settings", the system record as the buffer holds it. It edits
// nothing: the values are the program finder's to change.
#include "config/procedures.h"
#include "data/state.h"
#include "screen/form.h"
#include "screen/screen.h"

namespace {

constexpr int kSetting = 0x0F;

const scr::ScreenDef& settingsForm() {
  using scr::Display;
  using scr::Text;
  static const scr::ScreenDef def{
      .size = scr::Size{20, 80},
      .at = scr::Pos{3, 1},
      .colour = 0x4F,
      .help = "CSHOW",
      .elements = {
          scr::Box{{1, 1}, {20, 80}, scr::Line::Double, 0x3F},
          Text{{2, 31}, "Your System Settings"},
          Display{.at = {3, 26}, .width = 30, .name = scr::kMessageLine},
          Text{{5, 33}, "Esc To Return :"},
          scr::Control{{19, 80}, scr::kFirstField},
          scr::Entry{{5, 48}, WAIT_FIELD, scr::Picture::text(1), "", {}, kSetting},
          scr::Control{{5, 49}, scr::kLastField},
          Text{{6, 2}, "Working Directory:"},
          Display{{7, 2}, 78, kSetting, CSY.CWORKING},
          Text{{9, 2}, "Browser 1:"},
          Display{{10, 2}, 78, kSetting, CSY.CBROWSER},
          Text{{12, 2}, "Browser 2:"},
          Display{{13, 2}, 78, kSetting, CSY.CBROWSER2},
          Text{{15, 2}, "Browser 3:"},
          Display{{16, 2}, 78, kSetting, CSY.CBROWSER3},
          Text{{18, 2}, "Viewer   :"},
          Display{{19, 2}, 78, kSetting, CSY.CVIEWER},
      }};
  return def;
}

}  // namespace

void MANUAL_SYS() {
  scr::OpenScreen form(settingsForm());
  scr::hideCursor();
  ACTION = action::kNone;
  form.display();

  // Nothing is asked of the last field: no file is handed over at all.
  scr::runForm(form, {.action = action::kNone, .message = &ACTION_MESSAGE}, {});
  ACTION = action::kNone;
}
