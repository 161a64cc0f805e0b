// Helpers shared by the screen tests.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "runtime/script_terminal.h"
#include "screen/screen.h"

namespace screen_test {

// A screen definition without spelling out every member.
inline scr::ScreenDef screenDef(std::optional<scr::Size> size, std::optional<scr::Pos> at, int colour,
                                std::vector<scr::Element> elements = {}, std::string help = "") {
  scr::ScreenDef d;
  d.size = size;
  d.at = at;
  d.colour = colour;
  d.help = std::move(help);
  d.elements = std::move(elements);
  return d;
}

// Screen rows first..last with their trailing blanks removed, '\n' between.
inline std::string rows(const rt::ScriptTerminal& t, int first, int last) {
  std::string out;
  for (int r = first; r <= last; ++r) {
    std::string line = t.row(r);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line;
    if (r < last) out += '\n';
  }
  return out;
}

// The text of a screen row from col, n columns (code page 437 shown as Unicode).
inline std::string cells(const rt::ScriptTerminal& t, int row, int col, int n) {
  std::string out;
  for (int c = col; c < col + n; ++c) out += static_cast<char>(t.ch(row, c));
  return out;
}

}  // namespace screen_test
