/*
 * Pads each line by its count of UTF-8 code points, not bytes.
 */
#include "tests/support/picture.h"

namespace testing_support {

std::string padded(const std::string& picture) {
  std::string out, line;
  auto flush = [&] {
    int cols = 0;
    for (char c : line) cols += (static_cast<unsigned char>(c) & 0xC0) != 0x80;  // UTF-8 lead bytes
    out += line + std::string(static_cast<std::size_t>(cols < 80 ? 80 - cols : 0), ' ');
    line.clear();
  };
  for (char c : picture) {
    if (c == '\n') {
      flush();
      out += '\n';
    } else {
      line += c;
    }
  }
  // Pads the last line too; text ending in a newline gains a row of 80 blanks.
  flush();
  return out;
}

}  // namespace testing_support
