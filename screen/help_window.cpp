// The help window: a topic of the help file in a framed, scrollable window.
#include <algorithm>
#include <string>
#include <vector>

#include "runtime/cp437.h"
#include "runtime/help.h"
#include "screen/screen.h"
#include "screen/screen_impl.h"

namespace scr {

namespace {

constexpr int kTop = 3, kLeft = 6, kRows = 20, kCols = 70;
constexpr int kColour = 0x30;  // black on cyan, apart from every window of the program
constexpr int kTextRows = kRows - 2;
constexpr int kTextCols = kCols - 4;

ScreenDef helpDef(const std::string& title) {
  return ScreenDef{.size = Size{kRows, kCols},
                   .at = Pos{kTop, kLeft},
                   .colour = kColour,
                   .help = "",
                   .elements = {
                       Box{{1, 1}, {kRows, kCols}, Line::Double},
                       Text{{1, 3}, title},
                       Text{{kRows, 3}, " Esc Return   \u2191 \u2193 PgUp PgDn Scroll "},
                   }};
}

constexpr std::size_t kNoticeText = rt::kCols - 6;  // the widest notice text

// The notice shown instead of a topic (screen bytes), at most kNoticeText of them; any key returns.
void notice(std::string text) {
  text.resize(std::min(text.size(), kNoticeText));
  const int width = static_cast<int>(text.size()) + 6;
  ScreenDef def{.size = Size{5, width},
                .at = Pos{11, (rt::kCols - width) / 2 + 1},
                .colour = kColour,
                .help = "",
                .elements = {Box{{1, 1}, {5, width}, Line::Double}, Text{{3, 4}, text}}};
  OpenScreen w(def);
  const rt::Cursor saved = detail::cursor();
  hideCursor();
  detail::readKey("");
  detail::cursor() = saved;
}

}  // namespace

void showHelp(std::string_view topic) {
  const rt::HelpLookup found = rt::lookUpHelp(topic);
  if (!found.missingFile.empty()) {
    // A path too long for the notice keeps its end, where the file's name is.
    const std::string lead = "Help file not found: ";
    std::string path = rt::utf8ToCp437(found.missingFile);
    const std::size_t room = kNoticeText - lead.size();
    if (path.size() > room) path = "..." + path.substr(path.size() - (room - 3));
    return notice(lead + path);
  }
  if (!found.lines) return notice("No help available for " + std::string(topic));
  const std::vector<std::string>& lines = *found.lines;
  std::vector<std::string> text;
  for (const std::string& l : lines) text.push_back(rt::utf8ToCp437(l));

  OpenScreen w(helpDef(" Help: " + std::string(topic) + " "));
  const rt::Cursor saved = detail::cursor();
  hideCursor();
  const int count = static_cast<int>(text.size());
  const int maxFirst = std::max(0, count - kTextRows);
  int first = 0;
  for (;;) {
    const Pos o = w.origin();
    for (int r = 0; r < kTextRows; ++r) {
      std::string line = first + r < count ? text[static_cast<std::size_t>(first + r)] : std::string();
      line.resize(kTextCols, ' ');
      detail::put(o.row + 1 + r, o.col + 2, line, kColour);
    }
    const int k = detail::readKey("");
    switch (k) {
      case key::kEsc:
      case key::kEnter: detail::cursor() = saved; return;
      case key::kUp: first = std::max(0, first - 1); break;
      case key::kDown: first = std::min(maxFirst, first + 1); break;
      case key::kPgUp: first = std::max(0, first - kTextRows); break;
      case key::kPgDn: first = std::min(maxFirst, first + kTextRows); break;
      case key::kHome:
      case key::kCtrlPgUp: first = 0; break;
      case key::kEnd:
      case key::kCtrlPgDn: first = maxFirst; break;
      default: beep(); break;
    }
  }
}

}  // namespace scr
