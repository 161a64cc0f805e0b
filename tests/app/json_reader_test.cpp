// The strict JSON reader: what it takes, what it refuses and where it says the fault is.
#include <gtest/gtest.h>

#include <string>

#include "app/json_reader.h"

namespace {

using cli::json::Value;

TEST(JsonReader, TakesJsonAndKeepsNumbersAsWritten) {
  const auto r = cli::json::read(" [ {\"a\": \"x\\u00e9\\ud83d\\ude00\\/\\\"\\\\\\n\\t\", \"b\": [true, false, null]},\n"
                                 "   -0.5e-3, 0, 12, 1E+2, \"\u00e9\", [] , {} ] \r\n");
  ASSERT_TRUE(r.ok) << r.error << " at " << r.at.line << ":" << r.at.column;
  const Value& v = r.value;
  ASSERT_EQ(v.type, Value::Type::Array);
  // A fatal check, because the lines below index into the items; the empty array and the empty
  // object count as the last two of the eight.
  ASSERT_EQ(v.items.size(), 8u);
  const Value& o = v.items[0];
  ASSERT_EQ(o.members.size(), 2u);
  EXPECT_EQ(o.members[0].first, "a");
  // The pair d83d, de00 joins into one character: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
  EXPECT_EQ(o.members[0].second.text, "x\u00e9\U0001F600/\"\\\n\t");
  EXPECT_EQ(o.members[1].second.items.size(), 3u);
  EXPECT_TRUE(o.members[1].second.items[0].boolean);
  EXPECT_EQ(o.members[1].second.items[2].type, Value::Type::Null);
  // Numbers are compared as text, so a reader that normalised 1E+2 to 100 would fail here.
  EXPECT_EQ(v.items[1].text, "-0.5e-3");
  EXPECT_EQ(v.items[4].text, "1E+2");
  EXPECT_EQ(v.items[5].text, "\u00e9");
  // Places count characters: the second line's number starts at column 4.
  EXPECT_EQ(v.items[1].at.line, 2u);
  EXPECT_EQ(v.items[1].at.column, 4u);
  // An object's place is its opening brace: blank, bracket, blank, then the brace in column 4.
  EXPECT_EQ(o.at.column, 4u);
}

TEST(JsonReader, RefusesWhatIsNotStrictJsonAndSaysWhere) {
  struct Case {
    std::string text;
    std::string error;
    // Both count from 1. Where the text runs out, the column is one past the last character: 6 for
    // the five characters of "open with its quote. A repeated member is placed at its second
    // name's opening quote.
    std::size_t line, column;
  } cases[] = {
      {"", "the text ends where a value belongs", 1, 1},
      {"01", "a number has no leading zeros", 1, 2},
      {"-", "expected digits", 1, 2},
      {"+1", "not a JSON value", 1, 1},
      {".5", "not a JSON value", 1, 1},
      {"1.", "expected digits after '.'", 1, 3},
      {"1e", "expected the exponent's digits", 1, 3},
      {"[1,]", "not a JSON value", 1, 4},
      {"[1 2]", "expected ',' or ']'", 1, 4},
      {"{\"a\" 1}", "expected ':'", 1, 6},
      {"{\"a\": 1,}", "expected a member name in double quotes", 1, 9},
      {"{a: 1}", "expected a member name in double quotes", 1, 2},
      {"{\"a\": 1, \"a\": 2}", "the member \"a\" is named twice", 1, 10},
      {"\"tab\there\"", "a control character inside a string must be escaped", 1, 5},
      {"\"\\x\"", "no escape \\x in JSON", 1, 3},
      {"\"\\u12\"", "\\u needs four hex digits", 1, 6},
      {"\"\\udc00\"", "a low surrogate without its high half", 1, 3},
      {"\"\\ud800x\"", "a high surrogate without its low half", 1, 3},
      {"\"\\ud800\\u0041\"", "a high surrogate without its low half", 1, 3},
      {"\"open", "the text ends inside a string", 1, 6},
      {"tru", "not a JSON value", 1, 1},
      {"[] []", "more after the value", 1, 4},
      {"// no\n[]", "not a JSON value", 1, 1},
      {"\xEF\xBB\xBF[]", "a byte order mark is not JSON", 1, 1},
      {"[\"\xC3\"]", "not UTF-8 text", 1, 3},
      {"[\n\"\xED\xA0\x80\"]", "not UTF-8 text", 2, 2},
      {std::string(65, '[') + std::string(65, ']'), "nested more than 64 deep", 1, 65},
  };
  for (const Case& c : cases) {
    const auto r = cli::json::read(c.text);
    // Non-fatal checks let the remaining cases run after a mismatch, and the printed text tells
    // which case failed.
    EXPECT_FALSE(r.ok) << c.text;
    EXPECT_EQ(r.error, c.error) << c.text;
    EXPECT_EQ(r.at.line, c.line) << c.text;
    EXPECT_EQ(r.at.column, c.column) << c.text;
  }
  // The other side of the depth limit: 64 brackets pass, while the table's last case fails at the
  // 65th.
  EXPECT_TRUE(cli::json::read(std::string(64, '[') + std::string(64, ']')).ok);
}

}  // namespace
