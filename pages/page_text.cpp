/*
 * Turns file names and scheme fields into page text, URL paths and screen text; the append
 * functions add to the caller's string and keep no state. Names are stepped through with nameChar,
 * whose returned length is at least 1, so those loops always move on. Fields are not decoded as
 * UTF-8: each byte outside plain ASCII is read as code page 437.
 */
#include "pages/page_text.h"

#include <algorithm>
#include <cstdint>

#include "runtime/cp437.h"

namespace pages::text {

std::size_t nameChar(std::string_view s, std::size_t i, char32_t* cp) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  auto cont = [&](std::size_t k) { return i + k < s.size() && (byte(k) & 0xC0) == 0x80; };
  // C0 and C1 are left out because they could only encode ASCII the long way. Bytes C3 A9 give 3
  // << 6 | 29 hex, which is U+00E9, length 2.
  if (b0 >= 0xC2 && b0 <= 0xDF && cont(1)) {
    *cp = (char32_t(b0 & 0x1F) << 6) | (byte(1) & 0x3F);
    return 2;
  }
  if (b0 >= 0xE0 && b0 <= 0xEF && cont(1) && cont(2)) {
    const unsigned char b1 = byte(1);
    // After E0 a second byte below A0 would be an overlong form, and after ED one from A0 up would
    // be a surrogate; both fall through to the single-byte reading.
    if ((b0 == 0xE0 && b1 >= 0xA0) || (b0 == 0xED && b1 < 0xA0) || (b0 != 0xE0 && b0 != 0xED)) {
      *cp = (char32_t(b0 & 0x0F) << 12) | (char32_t(b1 & 0x3F) << 6) | (byte(2) & 0x3F);
      return 3;
    }
  }
  if (b0 >= 0xF0 && b0 <= 0xF4 && cont(1) && cont(2) && cont(3)) {
    const unsigned char b1 = byte(1);
    // The same for four bytes: F0 needs 90 or more to not be overlong, F4 less than 90 to stay
    // within U+10FFFF.
    if ((b0 == 0xF0 && b1 >= 0x90) || (b0 == 0xF4 && b1 < 0x90) || (b0 > 0xF0 && b0 < 0xF4)) {
      *cp = (char32_t(b0 & 0x07) << 18) | (char32_t(b1 & 0x3F) << 12) | (char32_t(byte(2) & 0x3F) << 6) |
            (byte(3) & 0x3F);
      return 4;
    }
  }
  *cp = b0 < 0x80 && b0 >= 0x20 && b0 != 0x7F ? char32_t(b0) : rt::cp437ToUnicode(b0);
  return 1;
}

namespace {

void appendReference(std::string& out, char32_t cp) {
  out += "&#";
  out += std::to_string(static_cast<std::uint32_t>(cp));
  out += ';';
}

}  // namespace

void appendField(std::string& out, std::string_view field) {
  for (const char c : field) {
    const auto b = static_cast<unsigned char>(c);
    if (plainAscii(b)) {
      out += c;
    } else {
      const char32_t cp = rt::cp437ToUnicode(b);
      if (cp == U' ') out += ' ';
      else appendReference(out, cp);
    }
  }
}

void appendAttributeField(std::string& out, std::string_view field) {
  for (std::size_t from = 0; from < field.size();) {
    // With no quote or ampersand left, min turns npos into the field's size: the rest is copied
    // and from passes the end, which stops the loop.
    const std::size_t at = std::min(field.find_first_of("\"&", from), field.size());
    appendField(out, field.substr(from, at - from));
    if (at < field.size()) out += field[at] == '"' ? "&#34;" : "&amp;";
    from = at + 1;
  }
}

void appendUrlEncoded(std::string& out, std::string_view bytes, std::size_t from) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (std::size_t i = from; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (kUrlPlainByte[b]) {
      out += static_cast<char>(b);
    } else {
      // High half first: byte E9 becomes %E9, a blank %20.
      const char encoded[3] = {'%', kHex[b >> 4], kHex[b & 0x0F]};
      out.append(encoded, 3);
    }
  }
}

void appendNameText(std::string& out, std::string_view name) {
  for (std::size_t i = 0; i < name.size();) {
    const char c = name[i];
    switch (c) {
      case '&': out += "&amp;"; ++i; continue;
      case '<': out += "&lt;"; ++i; continue;
      case '>': out += "&gt;"; ++i; continue;
      case '"': out += "&#34;"; ++i; continue;
      default: break;
    }
    if (plainAscii(static_cast<unsigned char>(c))) {
      out += c;
      ++i;
      continue;
    }
    char32_t cp = 0;
    i += nameChar(name, i, &cp);
    appendReference(out, cp);
  }
}

std::string_view firstChars(std::string_view name, std::size_t count, std::size_t* got) {
  std::size_t i = 0, n = 0;
  char32_t cp = 0;
  while (i < name.size() && n < count) {
    i += nameChar(name, i, &cp);
    ++n;
  }
  *got = n;
  // The cut falls between characters, so a multi-byte sequence is never split and the view may
  // hold more than count bytes.
  return name.substr(0, i);
}

void appendForScreen(std::string& out, std::string_view name) {
  if (std::all_of(name.begin(), name.end(), [](char c) { return plainAscii(static_cast<unsigned char>(c)); })) {
    out += name;
    return;
  }
  for (std::size_t i = 0; i < name.size();) {
    if (plainAscii(static_cast<unsigned char>(name[i]))) {
      out += name[i++];
      continue;
    }
    char32_t cp = 0;
    i += nameChar(name, i, &cp);
    out += static_cast<char>(rt::unicodeToCp437(cp));
  }
}

}  // namespace pages::text
