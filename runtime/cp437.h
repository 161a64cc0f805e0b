// Code page 437, the character set of the screen and the record files, to and from Unicode.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace rt {

// The Unicode code point shown for a code page 437 byte (0x00 shows as a blank).
char32_t cp437ToUnicode(std::uint8_t byte);
// The code page 437 byte for a code point, or '?' when the page has none.
std::uint8_t unicodeToCp437(char32_t cp);
// Appends the UTF-8 bytes of the code point `cp` (at most U+10FFFF) to `out`.
void appendUtf8(std::string& out, char32_t cp);
// UTF-8 text of one byte and of a whole cp437 string.
std::string cp437ToUtf8(std::uint8_t byte);
std::string cp437ToUtf8(std::string_view bytes);
// UTF-8 source text (as written in the screen declarations) to code page 437 bytes.
std::string utf8ToCp437(std::string_view utf8);

// What utf8ToCp437Exactly() came to.
struct Cp437Text {
  bool ok = false;
  std::string bytes;       // the text in code page 437 when ok
  bool notUtf8 = false;    // the text is not UTF-8 (a stray, cut short or overlong sequence)
  char32_t refused = 0;    // otherwise the first character code page 437 has no byte for
  std::size_t at = 0;      // the character position of the failure, from 0
};
// UTF-8 text to code page 437, one byte for each character, refusing instead of guessing:
// a character the page has no byte for, or bytes that are not UTF-8 (surrogates and code
// points beyond U+10FFFF included), fail it. Each byte's own glyph maps to it (U+263A to
// 0x01), and so does its control character (U+0001 to 0x01), so every byte round-trips
// through cp437ToUtf8 and through a JSON escape alike.
Cp437Text utf8ToCp437Exactly(std::string_view utf8);

}  // namespace rt
