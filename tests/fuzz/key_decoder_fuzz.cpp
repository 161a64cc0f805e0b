// Fuzz target: any byte stream, cut into reads and gaps anywhere, decodes to valid key codes and
// never leaves the decoder stuck.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "runtime/key_decoder.h"
#include "runtime/keys.h"

namespace {

bool isKeyCode(int k) {
  if (key::isCharacter(k)) return true;
  if ((k >= key::kEsc && k <= key::kShiftTab) || k == key::kCtrlEsc || k == key::kCtrlEnter) return true;
  if (k >= key::kCtrlHome && k <= key::kCtrlBackslash) return true;
  if (k >= key::ctrl('A') && k <= key::ctrl('Z')) return true;
  if ((k >= key::alt('0') && k <= key::alt('9')) || (k >= key::alt('A') && k <= key::alt('Z'))) return true;
  for (int base : {key::f(0), key::ctrlF(0), key::altF(0), key::shiftF(0)})
    if (k >= base + 1 && k <= base + 12) return true;
  return false;
}

void check(bool ok) {
  if (!ok) std::abort();
}

void drain(rt::KeyDecoder& d) {
  while (d.hasKey()) check(isKeyCode(d.takeKey()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte seeds where the reads end and where the terminal goes quiet.
  std::uint32_t seed = data[0] * 2654435761u + 1;
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  rt::KeyDecoder whole;
  whole.feed(bytes);
  whole.timeout();
  check(!whole.waiting());
  drain(whole);

  rt::KeyDecoder cut;
  std::size_t at = 0;
  while (at < bytes.size()) {
    seed = seed * 1103515245u + 12345u;
    std::size_t length = 1 + (seed >> 16) % 8;
    cut.feed(bytes.substr(at, length));
    at += length;
    if ((seed >> 8) % 4 == 0) {
      // After a gap the decoder is back at rest: a plain letter comes out as itself, alone.
      cut.timeout();
      check(!cut.waiting());
      drain(cut);
      cut.feed('q');
      check(cut.takeKey() == 'q' && !cut.hasKey() && !cut.waiting());
    }
    drain(cut);
  }
  return 0;
}
