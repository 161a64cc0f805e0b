// The help window: a topic of the help file in a framed, scrollable window.
#include <algorithm>
#include <optional>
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

// "Help file not found" with where it was looked for; a path too long for the notice keeps its
// end, where the file's name is.
void missingFileNotice(const std::string& file) {
  const std::string lead = "Help file not found: ";
  std::string path = rt::utf8ToCp437(file);
  const std::size_t room = kNoticeText - lead.size();
  if (path.size() > room) path = "..." + path.substr(path.size() - (room - 3));
  notice(lead + path);
}

// The first line shown after a scrolling key, or nothing for a key that closes the window.
std::optional<int> scrolled(int key, int first, int maxFirst) {
  switch (key) {
    case key::kEsc:
    case key::kEnter: return std::nullopt;
    case key::kUp: return std::max(0, first - 1);
    case key::kDown: return std::min(maxFirst, first + 1);
    case key::kPgUp: return std::max(0, first - kTextRows);
    case key::kPgDn: return std::min(maxFirst, first + kTextRows);
    case key::kHome:
    case key::kCtrlPgUp: return 0;
    case key::kEnd:
    case key::kCtrlPgDn: return maxFirst;
    default:
      beep();
      return first;
  }
}

void drawText(const OpenScreen& w, const std::vector<std::string>& text, int first) {
  const Pos o = w.origin();
  for (int r = 0; r < kTextRows; ++r) {
    const auto at = static_cast<std::size_t>(first + r);
    std::string line = at < text.size() ? text[at] : std::string();
    line.resize(kTextCols, ' ');
    detail::put(o.row + 1 + r, o.col + 2, line, kColour);
  }
}

}  // namespace

void showHelp(std::string_view topic) {
  const rt::HelpLookup found = rt::lookUpHelp(topic);
  if (!found.missingFile.empty()) return missingFileNotice(found.missingFile);
  if (!found.lines) return notice("No help available for " + std::string(topic));
  std::vector<std::string> text;
  for (const std::string& l : *found.lines) text.push_back(rt::utf8ToCp437(l));

  OpenScreen w(helpDef(" Help: " + std::string(topic) + " "));
  const rt::Cursor saved = detail::cursor();
  hideCursor();
  const int maxFirst = std::max(0, static_cast<int>(text.size()) - kTextRows);
  std::optional<int> first = 0;
  while (first) {
    drawText(w, text, *first);
    first = scrolled(detail::readKey(""), *first, maxFirst);
  }
  detail::cursor() = saved;
}

}  // namespace scr
