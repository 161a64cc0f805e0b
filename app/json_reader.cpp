// A strict JSON reader: a recursive descent over the text, failing at the first fault with
// its place.
#include "app/json_reader.h"

#include <cstdint>

#include "runtime/cp437.h"

namespace cli::json {

namespace {

// Goes over the text twice: once to check that it is UTF-8, then by recursive descent to build the
// tree of values in place. Each parsing method starts with pos_ on the first character of its
// construct and, on success, leaves it just past the last. On failure it records the message and
// place and returns false, which the callers pass straight up to run(). The text is only viewed,
// so it must outlive the reader.
class Reader {
 public:
  Reader(std::string_view text, std::size_t depthLimit) : text_(text), depthLimit_(depthLimit) {}

  Reading run() {
    Reading r;
    if (text_.substr(0, 3) == "\xEF\xBB\xBF") return failed("a byte order mark is not JSON");
    if (!validUtf8()) return failed("not UTF-8 text");
    pos_ = 0;
    place_ = {};
    blanks();
    // A half-built value is dropped on failure, since failed() starts a fresh Reading.
    if (!value(r.value, 0)) return failed();
    blanks();
    if (pos_ != text_.size()) return failed("more after the value");
    r.ok = true;
    return r;
  }

 private:
  std::string_view text_;
  std::size_t depthLimit_;
  std::size_t pos_ = 0;
  Place place_;
  std::string error_;
  Place errorAt_;

  // Checks the whole text once, so that every later step may take each byte as UTF-8.
  bool validUtf8() {
    for (std::size_t i = 0; i < text_.size();) {
      const auto b = static_cast<unsigned char>(text_[i]);
      // The lead byte's high bits give the length: 0xC3 >> 5 is 6, so two bytes. A stray
      // continuation byte such as 0x80 matches no pattern and gives 0.
      std::size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
      if (len == 0 || i + len > text_.size()) return stopAt(i);
      std::uint32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
      for (std::size_t k = 1; k < len; ++k) {
        const auto c = static_cast<unsigned char>(text_[i + k]);
        if ((c >> 6) != 2) return stopAt(i);
        cp = (cp << 6) | (c & 0x3F);
      }
      // The smallest code point that needs this many bytes. C0 AF decodes to 0x2F, below 0x80, and
      // is refused as overlong.
      const std::uint32_t least = len == 1 ? 0 : len == 2 ? 0x80 : len == 3 ? 0x800 : 0x10000;
      if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return stopAt(i);
      i += len;
    }
    return true;
  }
  // Moves the place to byte `i` for the error; false.
  bool stopAt(std::size_t i) {
    while (pos_ < i) step();
    // Everything before `i` has passed the check, so step() lands exactly on it.
    return false;
  }

  // With a message, the error lies at the current place; without one, the message and place that
  // fault() recorded are used.
  Reading failed(std::string error = {}) {
    Reading r;
    r.error = error.empty() ? error_ : error;
    r.at = error.empty() ? errorAt_ : place_;
    return r;
  }
  // Takes the place as it stands, so a caller that wants the error shown further back sets place_
  // first.
  bool fault(std::string error) {
    error_ = std::move(error);
    errorAt_ = place_;
    return false;
  }

  bool atEnd() const { return pos_ >= text_.size(); }
  // The '\0' at the end matches no JSON character, so callers can compare without a bounds check;
  // atEnd() tells it from a real NUL byte.
  char peek() const { return atEnd() ? '\0' : text_[pos_]; }
  // One character on: the place counts characters, not bytes.
  void step() {
    // Reads unchecked: callers make sure that a character is left.
    const auto b = static_cast<unsigned char>(text_[pos_]);
    ++pos_;
    if (b == '\n') {
      ++place_.line;
      place_.column = 1;
    } else if ((b >> 6) != 2) {
      ++place_.column;
    }
    while (!atEnd() && (static_cast<unsigned char>(text_[pos_]) >> 6) == 2) ++pos_;
  }
  void blanks() {
    while (!atEnd() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) step();
  }
  // Nothing is stepped over on a mismatch, so the error points at the word's first letter. What
  // follows the word is left to the caller: "truex" passes here and fails on the x.
  bool literal(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) return fault("not a JSON value");
    for (std::size_t i = 0; i < word.size(); ++i) step();
    return true;
  }

  // `depth` counts the arrays and objects already open around this value. `v` must be fresh: the
  // "false" case relies on the flag's default.
  bool value(Value& v, std::size_t depth) {
    v.at = place_;
    switch (peek()) {
      case '{': v.type = Value::Type::Object; return object(v, depth + 1);
      case '[': v.type = Value::Type::Array; return array(v, depth + 1);
      case '"': v.type = Value::Type::String; return string(v.text);
      case 't': v.type = Value::Type::Boolean; v.boolean = true; return literal("true");
      case 'f': v.type = Value::Type::Boolean; return literal("false");
      case 'n': v.type = Value::Type::Null; return literal("null");
      default:
        if (peek() == '-' || (peek() >= '0' && peek() <= '9')) {
          v.type = Value::Type::Number;
          return number(v.text);
        }
        return fault(atEnd() ? "the text ends where a value belongs" : "not a JSON value");
    }
  }

  bool array(Value& v, std::size_t depth) {
    // Tested before the bracket is passed, so the error points at it. With a limit of 64, the 65th
    // nested bracket is refused, which also bounds the recursion.
    if (depth > depthLimit_) return fault("nested more than " + std::to_string(depthLimit_) + " deep");
    step();  // [
    blanks();
    if (peek() == ']') {
      step();
      return true;
    }
    for (;;) {
      v.items.emplace_back();
      if (!value(v.items.back(), depth)) return false;
      blanks();
      if (peek() == ']') {
        step();
        return true;
      }
      if (peek() != ',') return fault("expected ',' or ']'");
      step();
      // The loop now demands another value, so "[1,]" fails at the closing bracket.
      blanks();
    }
  }

  bool object(Value& v, std::size_t depth) {
    if (depth > depthLimit_) return fault("nested more than " + std::to_string(depthLimit_) + " deep");
    step();  // {
    blanks();
    if (peek() == '}') {
      step();
      return true;
    }
    for (;;) {
      if (peek() != '"') return fault("expected a member name in double quotes");
      const Place nameAt = place_;
      std::string name;
      if (!string(name)) return false;
      for (const auto& member : v.members) {
        if (member.first == name) {
          // Back to the start of the repeated name, as string() has already moved past it.
          place_ = nameAt;
          return fault("the member \"" + name + "\" is named twice");
        }
      }
      blanks();
      if (peek() != ':') return fault("expected ':'");
      step();
      blanks();
      v.members.emplace_back(std::move(name), Value{});
      if (!value(v.members.back().second, depth)) return false;
      blanks();
      if (peek() == '}') {
        step();
        return true;
      }
      if (peek() != ',') return fault("expected ',' or '}'");
      step();
      blanks();
    }
  }

  static int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }
  // Four hex digits after "\u".
  bool hex4(std::uint32_t& out) {
    // Builds the number from the left: 00e9 gives 0, 0, 14, then 14 * 16 + 9 = 233.
    out = 0;
    for (int i = 0; i < 4; ++i) {
      const int d = hexDigit(peek());
      if (d < 0) return fault("\\u needs four hex digits");
      out = out * 16 + static_cast<std::uint32_t>(d);
      step();
    }
    return true;
  }
  // Appends to `out`, so callers pass an empty string.
  bool string(std::string& out) {
    step();  // "
    for (;;) {
      if (atEnd()) return fault("the text ends inside a string");
      const auto c = static_cast<unsigned char>(peek());
      if (c == '"') {
        step();
        return true;
      }
      if (c < 0x20) return fault("a control character inside a string must be escaped");
      if (c != '\\') {
        // One step covers a whole character, so all its UTF-8 bytes are copied together.
        const std::size_t from = pos_;
        step();
        out.append(text_.substr(from, pos_ - from));
        continue;
      }
      step();  // the backslash
      const char e = peek();
      // Errors about the escape point at the character after the backslash.
      const Place escapeAt = place_;
      if (atEnd()) return fault("the text ends inside a string");
      step();
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          std::uint32_t cp = 0;
          if (!hex4(cp)) return false;
          if (cp >= 0xDC00 && cp <= 0xDFFF) {
            place_ = escapeAt;
            return fault("a low surrogate without its high half");
          }
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            std::uint32_t low = 0;
            if (text_.substr(pos_, 2) != "\\u") {
              place_ = escapeAt;
              return fault("a high surrogate without its low half");
            }
            step();
            step();
            if (!hex4(low)) return false;
            if (low < 0xDC00 || low > 0xDFFF) {
              place_ = escapeAt;
              return fault("a high surrogate without its low half");
            }
            // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          }
          rt::appendUtf8(out, cp);
          break;
        }
        default:
          place_ = escapeAt;
          return fault(std::string("no escape \\") + e + " in JSON");
      }
    }
  }

  // Records no fault on failure; the caller words it for the part of the number it was reading.
  bool digits() {
    if (!(peek() >= '0' && peek() <= '9')) return false;
    while (peek() >= '0' && peek() <= '9') step();
    return true;
  }
  bool number(std::string& out) {
    const std::size_t from = pos_;
    if (peek() == '-') step();
    // A leading zero must stand alone: "0.5" goes on to the fraction, "012" is refused at the 1.
    if (peek() == '0') {
      step();
      if (peek() >= '0' && peek() <= '9') return fault("a number has no leading zeros");
    } else if (!digits()) {
      return fault("expected digits");
    }
    if (peek() == '.') {
      step();
      if (!digits()) return fault("expected digits after '.'");
    }
    if (peek() == 'e' || peek() == 'E') {
      step();
      if (peek() == '+' || peek() == '-') step();
      if (!digits()) return fault("expected the exponent's digits");
    }
    // Kept as written, without conversion, so no range or precision is lost here.
    out.assign(text_.substr(from, pos_ - from));
    return true;
  }
};

}  // namespace

Reading read(std::string_view text, std::size_t depthLimit) { return Reader(text, depthLimit).run(); }

std::string_view typeName(Value::Type type) {
  switch (type) {
    case Value::Type::Null: return "null";
    case Value::Type::Boolean: return "true or false";
    case Value::Type::Number: return "a number";
    case Value::Type::String: return "a string";
    case Value::Type::Array: return "an array";
    case Value::Type::Object: return "an object";
  }
  // Reached only by a value outside the enumeration.
  return "a value";
}

}  // namespace cli::json
