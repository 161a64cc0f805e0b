// The message box and the stop window.
#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "build_settings.h"
#include "runtime/str.h"
#include "runtime/terminal.h"
#include "screen/screen.h"
#include "screen/screen_impl.h"

namespace {

constexpr int kMessageCols = 45, kWiden = 12, kWideMessageCols = kMessageCols + 2 * kWiden;
constexpr std::string_view kMessage = "message", kSecondLine = "second line";

// The message box, `widen` columns wider on each side than its usual 55; a wide one may have
// a second line under the first.
scr::ScreenDef messageBox(int widen, bool secondLine = false) {
  scr::ScreenDef def{
      .size = scr::Size{7, 55 + 2 * widen},
      .at = scr::Pos{9, 14 - widen},
      .colour = 0x4E,
      .help = "ERRORS",
      .elements = {
          scr::Box{{1, 1}, {7, 55 + 2 * widen}, scr::Line::Double},
          scr::Text{{2, 22 + widen}, "System Message"},
          scr::Text{{6, 10 + widen}, "F1_Key For Help"},
          scr::Text{{6, 30 + widen}, "Any Key To Return"},
          scr::Display{.at = {4, 6}, .width = kMessageCols + 2 * widen, .colour = 0x0F, .name = kMessage},
      }};
  if (secondLine)
    def.elements.push_back(
        scr::Display{.at = {5, 6}, .width = kMessageCols + 2 * widen, .colour = 0x0F, .name = kSecondLine});
  return def;
}

void showMessage(const scr::ScreenDef& def, int cols, std::string_view message, std::string_view second = {}) {
  scr::OpenScreen box(def);
  box.setDisplay(kMessage, scr::centred(clip(message), cols));
  if (!second.empty()) box.setDisplay(kSecondLine, scr::centred(clip(second), cols));
  const rt::Cursor saved = scr::detail::cursor();
  scr::hideCursor();
  scr::ask();
  scr::detail::cursor() = saved;
}

// The stop window: 7 rows by 50 columns at row 10, column 16 (screen rows 10 to 16), white on
// red with a double frame; the title sits in the top frame line.
constexpr int kStopRow = 10, kStopCol = 16, kStopRows = 7, kStopCols = 50;
constexpr std::string_view kReason = "reason", kChoice = "choice";

scr::ScreenDef stopWindow() {
  std::string head = std::string("Program Stop  ") + build::kVersionText;
  // At most 44 characters plus a blank on each side make 46, which starts at column (50 - 46) / 2
  // + 1 = 3 and leaves the frame's corners visible.
  head = " " + head.substr(0, kStopCols - 6) + " ";
  return scr::ScreenDef{
      .size = scr::Size{kStopRows, kStopCols},
      .at = scr::Pos{kStopRow, kStopCol},
      .colour = 0x4F,
      .help = "",
      .elements = {
          scr::Box{{1, 1}, {kStopRows, kStopCols}, scr::Line::Double},
          scr::Text{{1, (kStopCols - static_cast<int>(head.size())) / 2 + 1}, head},
          scr::Display{.at = {13 - kStopRow + 1, 2}, .width = kStopCols - 2, .name = kReason},
          scr::Display{.at = {15 - kStopRow + 1, 2}, .width = kStopCols - 2, .name = kChoice},
      }};
}

}  // namespace

void MSG_BOX(std::string_view message) {
  static const scr::ScreenDef def = messageBox(0);
  showMessage(def, kMessageCols, message);
}

void MSG_BOX_WIDE(std::string_view message, std::string_view second) {
  if (second.empty()) {
    static const scr::ScreenDef def = messageBox(kWiden);
    showMessage(def, kWideMessageCols, message);
  } else {
    static const scr::ScreenDef def = messageBox(kWiden, true);
    showMessage(def, kWideMessageCols, message, second);
  }
}

void MSG_BOX_WIDE(const std::vector<std::string>& lines) {
  std::vector<std::string> shown;
  for (std::string_view line : lines) {
    while (line.size() > static_cast<std::size_t>(kWideMessageCols)) {
      const std::size_t brk = line.substr(0, kWideMessageCols).rfind("; ");
      if (brk == std::string_view::npos || brk == 0) break;
      shown.emplace_back(line.substr(0, brk));
      line.remove_prefix(brk + 2);
    }
    shown.emplace_back(line);
  }
  if (shown.size() <= 2) {
    MSG_BOX_WIDE(shown.empty() ? std::string_view() : shown[0], shown.size() < 2 ? std::string_view() : shown[1]);
    return;
  }
  // Rows: the frame, the title, a blank row, the lines, the keys, the frame; a box taller than
  // the one of two lines starts higher where it would not fit below.
  static constexpr std::string_view kLineNames[] = {"line 1",  "line 2",  "line 3",  "line 4",  "line 5",
                                                    "line 6",  "line 7",  "line 8",  "line 9",  "line 10",
                                                    "line 11", "line 12", "line 13", "line 14", "line 15",
                                                    "line 16", "line 17", "line 18", "line 19", "line 20"};
  const int count = static_cast<int>(std::min(shown.size(), std::size(kLineNames)));
  const int rows = count + 5;
  constexpr int kTwoLineTop = 9;
  scr::ScreenDef def = messageBox(kWiden);
  def.size = scr::Size{rows, 55 + 2 * kWiden};
  def.at = scr::Pos{std::min(kTwoLineTop, rt::kRows - rows + 1), 14 - kWiden};
  def.elements = {
      scr::Box{{1, 1}, {rows, 55 + 2 * kWiden}, scr::Line::Double},
      scr::Text{{2, 22 + kWiden}, "System Message"},
      scr::Text{{rows - 1, 10 + kWiden}, "F1_Key For Help"},
      scr::Text{{rows - 1, 30 + kWiden}, "Any Key To Return"},
  };
  for (int i = 0; i < count; ++i)
    def.elements.push_back(scr::Display{.at = {4 + i, 6}, .width = kWideMessageCols, .colour = 0x0F, .name = kLineNames[i]});
  scr::OpenScreen box(def);
  for (int i = 0; i < count; ++i)
    box.setDisplay(kLineNames[i], scr::centred(clip(shown[static_cast<std::size_t>(i)]), kWideMessageCols));
  const rt::Cursor saved = scr::detail::cursor();
  scr::hideCursor();
  scr::ask();
  scr::detail::cursor() = saved;
}

// Returns only after Enter or Ctrl+Enter, so a caller must be able to go on: writeRecord then sets
// ACTION to 0 and leaves the form.
void STOP(std::string_view message) {
  std::string text = message.empty() ? std::string("NO REASON GIVEN") : "'" + std::string(message) + "'";
  // The limit counts the quotes, so a message of 60 characters keeps its first 45 and loses the
  // closing quote.
  text = text.substr(0, 46);
  // The cut can leave blanks at the end, which would shift the centred text to the left.
  const std::size_t a = text.find_first_not_of(' ');
  text = a == std::string::npos ? std::string() : text.substr(a, text.find_last_not_of(' ') - a + 1);

  scr::OpenScreen w(stopWindow());
  w.setDisplay(kReason, scr::centred(text, kStopCols - 2));
  w.setDisplay(kChoice, scr::centred("Press Esc to quit program, Enter to continue", kStopCols - 2));
  const rt::Cursor saved = scr::detail::cursor();
  scr::hideCursor();
  for (;;) {
    const int k = scr::detail::readKey("");
    if (k == key::kEsc || k == key::kCtrlEsc || k == key::kCtrlQ) scr::endProgram();
    if (k == key::kEnter || k == key::kCtrlEnter) break;
    scr::beep();
  }
  scr::detail::cursor() = saved;
}
