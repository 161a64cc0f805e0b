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
// UTF-8 text of one byte and of a whole cp437 string.
std::string cp437ToUtf8(std::uint8_t byte);
std::string cp437ToUtf8(std::string_view bytes);
// UTF-8 source text (as written in the screen declarations) to code page 437 bytes.
std::string utf8ToCp437(std::string_view utf8);

}  // namespace rt
