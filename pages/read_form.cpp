// READ_FORM: one scheme's description, file name and switch, with hot keys to create the
// page (Alt-C), open it in a browser (Alt-B) and view its source (Alt-V). Alt-T, which makes
// the page of thumbnails, and Alt-H, which makes the modern gallery, are keys of ours the
// screen does not show: its help topic, the manual and the README tell of them.
#include <cstdint>
#include <string>

#include "data/state.h"
#include "pages/procedures.h"
#include "runtime/keys.h"
#include "screen/form.h"
#include "screen/screen.h"

namespace {

constexpr int kInside = 0x70;   // black on light grey
constexpr int kValue = 0x0F;    // white on black
constexpr int kKeyName = 0x1F;  // white on blue
constexpr int kKeyLine = 0x4F;  // white on red

const scr::ScreenDef& readForm() {
  static const scr::ScreenDef def{
      .size = scr::Size{15, 80},
      .at = scr::Pos{6, 1},
      .colour = 0x1F,
      .help = "C5",
      .elements = {
          scr::Paint{{2, 2}, {13, 78}, kInside},
          scr::Box{{1, 1}, {15, 80}, scr::Line::Single, 0x4F},
          scr::Text{{3, 9}, "Description of Scheme", kInside},
          scr::Display{{4, 9}, 65, kValue, CRV.DESCRIPTION},
          scr::Text{{6, 9}, "Filename", kInside},
          scr::Display{{7, 9}, 12, kValue, CRV.FILENAME},
          scr::Text{{11, 9}, "Switch", kInside},
          scr::Display{{12, 9}, 8, kValue, CRV.SWITCH},
          scr::Paint{{14, 17}, {1, 54}, kKeyLine},
          scr::Text{{14, 12}, "Alt_C", kKeyName},
          scr::Text{{14, 18}, "To Create HTML  /", kKeyLine},
          scr::Text{{14, 38}, "Alt_B", kKeyName},
          scr::Text{{14, 44}, "To Browse  /", kKeyLine},
          scr::Text{{14, 58}, "Alt_V", kKeyName},
          scr::Text{{14, 64}, "To View", kKeyLine},
          scr::Control{{12, 17}, scr::kFirstField},
          scr::Entry{.at = {9, 9},
                     .var = ANSWER_YN,
                     .picture = scr::Picture::text(1),
                     .help = "C4A",
                     .attr = {.leftJustify = true},
                     .colour = kValue},
          scr::Control{{9, 10}, scr::kLastField},
          scr::Pause{{9, 10}, scr::kDeleteConfirm},
      }};
  return def;
}

// Whatever the called procedure does to ACTION is undone, and input resumes where it was.
void onHotKey(scr::OpenScreen& form, int code) {
  const int field = form.field();
  form.update(field, field);
  const std::int32_t savedAction = ACTION;
  switch (code) {
    case key::kAltC: CREATE_HTML(); break;
    case key::kAltT: CREATE_THUMBNAILS(); break;
    case key::kAltH: CREATE_GALLERY(); break;
    case key::kAltB: BROWSERS(); break;
    case key::kAltV: VIEW_SOURCE(); break;
    default: break;
  }
  ACTION = static_cast<std::int16_t>(savedAction);
  form.select(field);
}

}  // namespace

void READ_FORM() {
  scr::OpenScreen form(readForm());
  scr::hideCursor();
  form.display();
  const scr::FormSpec spec{
      .operationTexts = {"Adding to CRVG", "Changing CRVG", "Deleting from CRVG"},
      .check = [](scr::OpenScreen&, int) {},
      .hotKeys = {key::kAltC, key::kAltT, key::kAltH, key::kAltB, key::kAltV},
      .onHotKey = onHotKey,
  };
  const scr::FormEnd ended = scr::runForm(form, {.action = ACTION, .file = &CRVG, .message = &ACTION_MESSAGE}, spec);
  if (ended == scr::FormEnd::Completed) ACTION = action::kNone;
}
