// Code page 437 tables.
#include "runtime/cp437.h"

#include <array>
#include <unordered_map>

namespace rt {
namespace {

// Indexed by the byte itself, 0 to 31. Entry 0 is a blank, so bytes 0 and 32 both give U+0020.
constexpr char32_t kLow[32] = {
    U' ',    U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC'};

// Indexed by the byte less 0x80: byte 0x82 takes entry 2, U+00E9.
constexpr char32_t kHigh[128] = {
    U'\u00C7', U'\u00FC', U'\u00E9', U'\u00E2', U'\u00E4', U'\u00E0', U'\u00E5', U'\u00E7',
    U'\u00EA', U'\u00EB', U'\u00E8', U'\u00EF', U'\u00EE', U'\u00EC', U'\u00C4', U'\u00C5',
    U'\u00C9', U'\u00E6', U'\u00C6', U'\u00F4', U'\u00F6', U'\u00F2', U'\u00FB', U'\u00F9',
    U'\u00FF', U'\u00D6', U'\u00DC', U'\u00A2', U'\u00A3', U'\u00A5', U'\u20A7', U'\u0192',
    U'\u00E1', U'\u00ED', U'\u00F3', U'\u00FA', U'\u00F1', U'\u00D1', U'\u00AA', U'\u00BA',
    U'\u00BF', U'\u2310', U'\u00AC', U'\u00BD', U'\u00BC', U'\u00A1', U'\u00AB', U'\u00BB',
    U'\u2591', U'\u2592', U'\u2593', U'\u2502', U'\u2524', U'\u2561', U'\u2562', U'\u2556',
    U'\u2555', U'\u2563', U'\u2551', U'\u2557', U'\u255D', U'\u255C', U'\u255B', U'\u2510',
    U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C', U'\u255E', U'\u255F',
    U'\u255A', U'\u2554', U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C', U'\u2567',
    U'\u2568', U'\u2564', U'\u2565', U'\u2559', U'\u2558', U'\u2552', U'\u2553', U'\u256B',
    U'\u256A', U'\u2518', U'\u250C', U'\u2588', U'\u2584', U'\u258C', U'\u2590', U'\u2580',
    U'\u03B1', U'\u00DF', U'\u0393', U'\u03C0', U'\u03A3', U'\u03C3', U'\u00B5', U'\u03C4',
    U'\u03A6', U'\u0398', U'\u03A9', U'\u03B4', U'\u221E', U'\u03C6', U'\u03B5', U'\u2229',
    U'\u2261', U'\u00B1', U'\u2265', U'\u2264', U'\u2320', U'\u2321', U'\u00F7', U'\u2248',
    U'\u00B0', U'\u2219', U'\u00B7', U'\u221A', U'\u207F', U'\u00B2', U'\u25A0', U'\u00A0'};

// The inverse of cp437ToUnicode, built once on the first call. Byte 0 is left out of the loop
// because it shows as a blank too, and U+0020 must come back as 32. Control characters are not
// keys here, only the glyphs their bytes show.
const std::unordered_map<char32_t, std::uint8_t>& reverseTable() {
  static const auto table = [] {
    std::unordered_map<char32_t, std::uint8_t> m;
    for (int b = 255; b >= 1; --b) m[cp437ToUnicode(static_cast<std::uint8_t>(b))] = static_cast<std::uint8_t>(b);
    m[U' '] = ' ';
    return m;
  }();
  return table;
}

}  // namespace

// The lead byte tells the length and each later byte carries six bits. U+2302 takes the three-byte
// form: 2 gives E2, 0x0C gives 8C and 2 gives 82.
void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

char32_t cp437ToUnicode(std::uint8_t byte) {
  if (byte < 32) return kLow[byte];
  // 0x7F has a glyph of its own, so it must be caught before the ASCII test below, which would
  // return it unchanged.
  if (byte == 0x7F) return U'\u2302';
  if (byte < 0x80) return byte;
  return kHigh[byte - 0x80];
}

// U+263A gives 1, but the control character U+0001 gives '?', as does U+007F. Callers that want to
// keep control characters must deal with code points below 0x80 before calling.
std::uint8_t unicodeToCp437(char32_t cp) {
  if (cp >= 32 && cp < 0x7F) return static_cast<std::uint8_t>(cp);
  auto it = reverseTable().find(cp);
  return it == reverseTable().end() ? '?' : it->second;
}

std::string cp437ToUtf8(std::uint8_t byte) {
  std::string out;
  appendUtf8(out, cp437ToUnicode(byte));
  return out;
}

std::string cp437ToUtf8(std::string_view bytes) {
  std::string out;
  // A lower bound only: bytes from 0x80 up become two or three bytes each.
  out.reserve(bytes.size());
  for (char c : bytes) appendUtf8(out, cp437ToUnicode(static_cast<std::uint8_t>(c)));
  return out;
}

// Lenient: malformed input does not stop the conversion. A sequence that is cut short becomes one
// '?' and reading resumes at the first byte that did not belong to it, so C3 followed by 'A' gives
// "?A".
std::string utf8ToCp437(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    auto b = static_cast<unsigned char>(s[i]);
    char32_t cp;
    int len;
    if (b < 0x80) { cp = b; len = 1; }
    else if ((b >> 5) == 6) { cp = b & 0x1F; len = 2; }
    else if ((b >> 4) == 14) { cp = b & 0x0F; len = 3; }
    else if ((b >> 3) == 30) { cp = b & 0x07; len = 4; }
    else { cp = U'?'; len = 1; }  // a stray continuation byte stands alone
    // k counts the bytes really used, which may be fewer than the lead byte promised; i moves on
    // by k, so nothing after a broken sequence is swallowed.
    int k = 1;
    for (; k < len && i + k < s.size() && (static_cast<unsigned char>(s[i + k]) >> 6) == 2; ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    if (k < len) cp = U'?';  // cut short: keep the bytes that follow
    i += k;
    // ASCII goes straight through, so a line feed stays a line feed where unicodeToCp437 would
    // make it '?'.
    out += static_cast<char>(cp < 0x80 ? static_cast<std::uint8_t>(cp) : unicodeToCp437(cp));
  }
  return out;
}

// The position counts characters, not bytes, and moves on only when one has been converted, so on
// failure it names the offending one. For U+00E9 followed by U+20AC the first becomes 0x82, then
// the call returns with at 1, refused 0x20AC and ok still false. After a failure, bytes holds just
// what was converted before it.
Cp437Text utf8ToCp437Exactly(std::string_view s) {
  Cp437Text out;
  out.bytes.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++out.at) {
    const auto b = static_cast<unsigned char>(s[i]);
    char32_t cp = 0;
    std::size_t len = 0;
    char32_t least = 0;  // the smallest code point of a sequence of this length: less is overlong
    if (b < 0x80) { cp = b; len = 1; }
    else if ((b >> 5) == 6) { cp = b & 0x1F; len = 2; least = 0x80; }
    else if ((b >> 4) == 14) { cp = b & 0x0F; len = 3; least = 0x800; }
    else if ((b >> 3) == 30) { cp = b & 0x07; len = 4; least = 0x10000; }
    else { out.notUtf8 = true; return out; }
    // Checked before the continuation bytes are read, so the loop below stays inside the text.
    if (i + len > s.size()) { out.notUtf8 = true; return out; }
    for (std::size_t k = 1; k < len; ++k) {
      const auto c = static_cast<unsigned char>(s[i + k]);
      if ((c >> 6) != 2) { out.notUtf8 = true; return out; }
      cp = (cp << 6) | (c & 0x3F);
    }
    // The bit patterns alone admit too much: C0 80 decodes to 0, below the 0x80 a two-byte
    // sequence needs, and F4 90 80 80 decodes to 0x110000.
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) { out.notUtf8 = true; return out; }
    i += len;
    if (cp < 0x80) {
      out.bytes += static_cast<char>(cp);
      continue;
    }
    const auto it = reverseTable().find(cp);
    if (it == reverseTable().end()) {
      out.refused = cp;
      return out;
    }
    out.bytes += static_cast<char>(it->second);
  }
  out.ok = true;
  return out;
}

}  // namespace rt
