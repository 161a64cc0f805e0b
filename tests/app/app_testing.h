// Shared by the start-up and main-menu tests: a script terminal that keeps every distinct
// picture it was given, and record files seeded through the services.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/script_terminal.h"

namespace app_testing {

// Keeps each picture presented (with the colour of row 25's first cell) when it differs from
// the one before, so that lines drawn between two key reads can still be checked in order.
class RecordingTerminal : public rt::ScriptTerminal {
 public:
  struct Frame {
    std::string picture;
    std::uint8_t statusColour;
  };
  void present(const rt::CellBuffer& cells, const rt::Cursor& cursor) override {
    ScriptTerminal::present(cells, cursor);
    Frame f{picture(), attr(25, 1)};
    if (frames.empty() || frames.back().picture != f.picture || frames.back().statusColour != f.statusColour)
      frames.push_back(std::move(f));
  }
  // Row 25 of every frame, with consecutive repeats dropped.
  std::vector<std::pair<std::string, std::uint8_t>> statusLines() const {
    std::vector<std::pair<std::string, std::uint8_t>> out;
    for (const Frame& f : frames) {
      std::pair<std::string, std::uint8_t> line{f.picture.substr(f.picture.rfind('\n') + 1), f.statusColour};
      if (out.empty() || out.back() != line) out.push_back(line);
    }
    return out;
  }
  // The first frame showing `text`, or -1.
  int firstShowing(const std::string& text) const {
    for (std::size_t i = 0; i < frames.size(); ++i)
      if (frames[i].picture.find(text) != std::string::npos) return static_cast<int>(i);
    return -1;
  }
  std::vector<Frame> frames;
};

// One line of a picture, 1-based.
inline std::string lineOf(const std::string& picture, int row) {
  std::size_t start = 0;
  for (int r = 1; r < row; ++r) start = picture.find('\n', start) + 1;
  return picture.substr(start, picture.find('\n', start) - start);
}

}  // namespace app_testing
