// MANUAL_SYS: "Your System Settings", the system record as the buffer holds it. It edits
// nothing: the values are the program finder's to change.
#include "config/procedures.h"
#include "data/state.h"
#include "screen/form.h"
#include "screen/screen.h"

namespace {

constexpr int kSetting = 0x0F;
constexpr int kMessageLine = 1;  // display strings: the message line, then the five settings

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
          Display{{3, 26}, 30},
          Text{{5, 33}, "Esc To Return :"},
          scr::Control{{19, 80}},                                                        // 1
          scr::Entry{{5, 48}, WAIT_FIELD, scr::Picture::text(1), "", {}, kSetting},      // 2
          scr::Control{{5, 49}},                                                         // 3
          Text{{6, 2}, "Working Directory:"},
          Display{{7, 2}, 78, kSetting},
          Text{{9, 2}, "Browser 1:"},
          Display{{10, 2}, 78, kSetting},
          Text{{12, 2}, "Browser 2:"},
          Display{{13, 2}, 78, kSetting},
          Text{{15, 2}, "Browser 3:"},
          Display{{16, 2}, 78, kSetting},
          Text{{18, 2}, "Viewer   :"},
          Display{{19, 2}, 78, kSetting},
      }};
  return def;
}

void showSettings(scr::OpenScreen& form) {
  form.setDisplay(2, CSY.CWORKING.full());
  form.setDisplay(3, CSY.CBROWSER.full());
  form.setDisplay(4, CSY.CBROWSER2.full());
  form.setDisplay(5, CSY.CBROWSER3.full());
  form.setDisplay(6, CSY.CVIEWER.full());
}

}  // namespace

void MANUAL_SYS() {
  scr::OpenScreen form(settingsForm());
  scr::hideCursor();
  ACTION = 0;
  form.display();

  scr::FormSpec spec;
  spec.file = nullptr;  // with ACTION 0 the last field writes nothing; no file is handed over at all
  spec.firstField = 1;
  spec.firstVisible = 2;
  spec.lastField = 3;
  spec.deleteConfirm = 0;
  spec.messageDisplay = kMessageLine;
  spec.refresh = showSettings;
  scr::runForm(form, spec);
  ACTION = 0;
}
