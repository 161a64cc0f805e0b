// How file names and scheme fields become the page's text and its URL paths.
//
// The page is plain ASCII. In every link and image source the path and file name are a URL
// path, each byte outside A-Z a-z 0-9 - . _ ~ / written as %XX, so that every name reaches
// its file. In the text under a picture & < > are entities, a double quote is &#34; (HTML 3.2
// has no &quot;) and every character outside ASCII is a numeric character reference. Scheme
// fields are otherwise written as typed, so a title may hold markup on purpose; only in a
// quoted attribute value (URL, BGIMAGE) a double quote and an ampersand are references.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace pages::text {

// Bytes that can go into the page as they are: no controls, no DEL, nothing above ASCII.
constexpr bool plainAscii(unsigned char b) { return b >= 0x20 && b < 0x7F; }

// Bytes a URL path carries as they are: RFC 3986's unreserved characters and the separator.
constexpr bool urlPlain(unsigned char b) {
  return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' || b == '.' ||
         b == '_' || b == '~' || b == '/';
}

// urlPlain looked up once per byte: the generator checks every name of a large directory.
inline constexpr std::array<bool, 256> kUrlPlainByte = [] {
  std::array<bool, 256> plain{};
  for (int b = 0; b < 256; ++b) plain[b] = urlPlain(static_cast<unsigned char>(b));
  return plain;
}();

// One character of a file name at s[i]: a well-formed UTF-8 sequence (the names on a disk of
// today), otherwise a single byte read as code page 437. Returns its length; *cp its code point.
std::size_t nameChar(std::string_view s, std::size_t i, char32_t* cp);

// A scheme field as typed; only its characters outside ASCII become references.
void appendField(std::string& out, std::string_view field);

// A scheme field inside a quoted attribute value: as typed, except that a double quote, which
// would end the value, is &#34; and an ampersand, which would start a reference, is &amp;.
void appendAttributeField(std::string& out, std::string_view field);

// bytes[from..] as a URL path: plain bytes as they are, every other byte as %XX.
void appendUrlEncoded(std::string& out, std::string_view bytes, std::size_t from = 0);

// A name as text: & < > as entities, a double quote as &#34;, controls, DEL and every
// character outside ASCII as numeric character references.
void appendNameText(std::string& out, std::string_view name);

// The first `count` characters of a name and, in *got, how many there were.
std::string_view firstChars(std::string_view name, std::size_t count, std::size_t* got);

// The name as the screen shows it, in code page 437.
void appendForScreen(std::string& out, std::string_view name);

}  // namespace pages::text
