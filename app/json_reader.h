// A strict JSON reader (RFC 8259), for the schemes a script hands to import.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cli::json {

// Where a value starts in the text: line and column from 1, the column counted in characters.
struct Place {
  std::size_t line = 1;
  std::size_t column = 1;
};

struct Value {
  enum class Type { Null, Boolean, Number, String, Array, Object };
  Type type = Type::Null;
  Place at;
  bool boolean = false;
  // A string's text (UTF-8, escapes undone); a number's text exactly as written ("-12", "1.5e3").
  std::string text;
  std::vector<Value> items;                            // an array's, in order
  std::vector<std::pair<std::string, Value>> members;  // an object's, in order, no name twice
};

// What reading came to: the value, or what is wrong and where.
struct Reading {
  bool ok = false;
  Value value;
  std::string error;  // "expected ',' or ']'"
  Place at;           // where the error lies
};

// Reads one JSON text: one value with blanks around it, nothing else. Nothing is taken on
// trust: the text must be UTF-8 (a byte order mark, surrogates and overlong sequences are
// refused), strings hold no raw control characters and only the escapes JSON has, a \u
// escape of a surrogate must be half of a pair, numbers have JSON's form (no leading zeros,
// no "+", no "." without digits on both sides), an object names no member twice, and nesting
// goes at most `depthLimit` arrays and objects deep.
Reading read(std::string_view text, std::size_t depthLimit = 64);

// The name of a value's type as an error says it: "a string", "a number", ...
std::string_view typeName(Value::Type type);

}  // namespace cli::json
