// CRVG_BASE: the backdrop and the title box, the first-run checks, then the main menu.
#include <string>
#include <string_view>

#include "app/procedures.h"
#include "build_settings.h"
#include "config/procedures.h"
#include "data/state.h"
#include "runtime/errors.h"
#include "schemes/procedures.h"
#include "screen/screen.h"

namespace {

std::string repeat(std::string_view glyph, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += glyph;
  return s;
}

// The backdrop: shades around the edge and over the top, the program's name and version below.
const scr::ScreenDef& backdrop() {
  using scr::Repeat;
  using scr::Text;
  static const scr::ScreenDef def{
      .size = std::nullopt,
      .at = std::nullopt,
      .colour = 0x1F,
      .help = "",
      .elements = {
          Text{{1, 1}, repeat("▒", 80)},
          Repeat{20, 1, 1},
          Text{{2, 1}, "▒" + repeat("▓", 78) + "▒"},
          Repeat{3, 1, 1},
          Text{{22, 1}, "▒" + std::string(78, ' ') + "▒"},
          Text{{25, 1}, repeat("▒", 80)},
          Text{{22, 37}, "Corvik10"},
          Text{{23, 30}, "Version 10.0 June 1999"},
          Text{{24, 18}, "You May Press The F1_Key at All Times For Help"},
      }};
  return def;
}

constexpr int kBoxCols = 69;
constexpr int kValueCol = 29;

// A build setting cut to the room between the value column and the frame (UTF-8 kept whole).
std::string value(std::string_view text) {
  const int room = kBoxCols - kValueCol;  // columns 29 to 68
  std::string out;
  int shown = 0;
  for (char c : text) {
    const bool continuation = (static_cast<unsigned char>(c) & 0xC0) == 0x80;
    if (!continuation && ++shown > room) break;
    out += c;
  }
  return out;
}

// The title box: who made this copy and how to reach them.
const scr::ScreenDef& titleBox() {
  using scr::Text;
  static const scr::ScreenDef def{
      .size = scr::Size{13, kBoxCols},
      .at = scr::Pos{6, 6},
      .colour = 0x4F,
      .help = "",
      .elements = {
          scr::Box{{1, 1}, {13, kBoxCols}, scr::Line::Double},
          Text{{2, 16}, "Author"},
          Text{{2, 25}, ":"},
          Text{{2, kValueCol}, value(build::kAuthorName)},
          Text{{3, kValueCol}, value(build::kAuthorAddress1)},
          Text{{4, kValueCol}, value(build::kAuthorAddress2)},
          Text{{5, kValueCol}, value(build::kAuthorAddress3)},
          Text{{7, 16}, "Email"},
          Text{{7, 25}, ":"},
          Text{{7, kValueCol}, value(build::kAuthorEmail)},
          Text{{8, 16}, "Home Page"},
          Text{{8, 25}, ":"},
          Text{{8, kValueCol}, value(build::kAuthorHomePage)},
          Text{{12, 23}, "Press Any Key To Continue"},
      }};
  return def;
}

}  // namespace

void CRVG_BASE() {
  scr::OpenScreen base(backdrop());  // under every later screen until we return
  {
    scr::OpenScreen title(titleBox());
    scr::hideCursor();
    scr::ask();  // any key; the box names no help, so F1 ends it like the rest
  }

  // A damaged record is reported as a file that cannot be opened is, in the stop window; going
  // on from there leaves the record as it is (no finder, no defaults form to write over it).
  if (!CSYS.fetch(1)) {
    if (CSYS.errorCode() == rt::err::kRecordNotFound) {
      AUTO_SET();
    } else if (CSYS.errorCode() == rt::err::kDamagedRecord) {
      STOP(readFailure(CSYS));
    } else {
      MSG_BOX("Trouble with System File");
    }
  }

  if (!CDEF.fetch(1)) {
    if (CDEF.errorCode() == rt::err::kRecordNotFound) {
      ACTION = action::kAdd;
      FORM_SCHEME();
    } else if (CDEF.errorCode() == rt::err::kDamagedRecord) {
      STOP(readFailure(CDEF));
    } else {
      MSG_BOX("Trouble with Default File");
    }
  }

  CRV_MAIN();
}
