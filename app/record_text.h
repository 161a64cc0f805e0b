// Stored scheme texts as a script reads them: UTF-8 lines and JSON.
#pragma once

#include <string>
#include <string_view>

#include "data/records.h"

namespace cli {

// A stored text (code page 437) as UTF-8, each byte shown as the screen shows it, so that a
// tab or a line end stored in a field cannot break a line of output.
std::string utf8Text(std::string_view cp437);

// A stored text as a JSON string: quotes and backslashes escaped, controls and DEL as
// \u00XX, bytes from 0x80 up as the code page 437 character they stand for, in UTF-8.
std::string jsonString(std::string_view cp437);

// The scheme as one JSON object: every field of its layout table in order, named as the
// field without its prefix, texts clipped, numbers as numbers.
std::string jsonObject(const SchemeRecord& scheme);

}  // namespace cli
