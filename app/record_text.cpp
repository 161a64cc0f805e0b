// Stored scheme texts as UTF-8 lines and JSON.
#include "app/record_text.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "runtime/cp437.h"
#include "runtime/str.h"

namespace cli {

// Only 0x20 to 0x7E pass as they are; controls, DEL and the upper half go through the code page
// table, so 0x82 comes out as "é".
std::string utf8Text(std::string_view cp437) {
  std::string out;
  for (const char c : cp437) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7F) out += c;
    else out += rt::cp437ToUtf8(b);
  }
  return out;
}

std::string jsonString(std::string_view cp437) {
  std::string out = "\"";
  for (const char c : cp437) {
    // Where char is signed, 0x82 would be -126 and pass for a control below; the cast keeps it at
    // 130.
    const auto b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (b < 0x20 || b == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", b);
      out += escaped;
    } else if (b < 0x80) {
      out += c;
    } else {
      out += rt::cp437ToUtf8(b);
    }
  }
  return out + "\"";
}

std::string jsonObject(const SchemeRecord& scheme) {
  const RecordLayout& layout = layoutOf(&scheme);
  const auto* bytes = reinterpret_cast<const char*>(&scheme);
  std::string out = "{";
  bool first = true;
  for (const FieldLayout& f : layout.fields) {
    // Skipped before the separator is written, so a group leaves no stray comma.
    if (f.type == FieldType::Group) continue;
    // The one added is for the colon: a prefix of three characters drops the first four of the
    // name.
    const std::string_view name = f.name.substr(layout.prefix.size() + 1);  // "CRV:" goes
    out += first ? "" : ", ";
    first = false;
    out += jsonString(name);
    out += ": ";
    switch (f.type) {
      case FieldType::String: out += jsonString(clip(std::string_view(bytes + f.member, f.width))); break;
      case FieldType::Short: {
        std::int16_t v = 0;
        // Copied out bytewise, since a pointer cast would need the offset to be aligned for the
        // type.
        std::memcpy(&v, bytes + f.member, sizeof v);
        out += std::to_string(v);
        break;
      }
      case FieldType::Long: {
        std::int32_t v = 0;
        std::memcpy(&v, bytes + f.member, sizeof v);
        out += std::to_string(v);
        break;
      }
      case FieldType::Group: break;
    }
  }
  return out + "}";
}

}  // namespace cli
