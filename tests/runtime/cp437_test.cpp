// Code page 437 to Unicode and back: the frames, shades and glyphs the screens are drawn with.
#include "runtime/cp437.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each pair is checked in both directions, so a wrong table entry and a wrong reverse lookup both
// show up. The two string checks then cover runs of characters with plain spaces between them.
TEST(Cp437, BoxAndShadeCharactersMapBothWays) {
  struct Pair {
    std::uint8_t byte;
    char32_t cp;
  };
  const Pair pairs[] = {
      {0xC9, U'╔'}, {0xCD, U'═'}, {0xBB, U'╗'}, {0xBA, U'║'}, {0xC8, U'╚'}, {0xBC, U'╝'},
      {0xCC, U'╠'}, {0xB9, U'╣'}, {0xDA, U'┌'}, {0xC4, U'─'}, {0xBF, U'┐'}, {0xB3, U'│'},
      {0xC0, U'└'}, {0xD9, U'┘'}, {0xC3, U'├'}, {0xB4, U'┤'}, {0xB0, U'░'}, {0xB1, U'▒'},
      {0xB2, U'▓'}, {0xDB, U'█'}, {0x01, U'☺'}, {0x10, U'►'}, {0x7F, U'⌂'}, {0xFF, U'\u00A0'},
  };
  for (const Pair& p : pairs) {
    // The cast makes a failure print the byte as a number instead of a raw character.
    EXPECT_EQ(rt::cp437ToUnicode(p.byte), p.cp) << int(p.byte);
    EXPECT_EQ(rt::unicodeToCp437(p.cp), p.byte) << int(p.byte);
  }
  EXPECT_EQ(rt::utf8ToCp437("╔══╗ ▒▓ └─┘"), "\xC9\xCD\xCD\xBB \xB1\xB2 \xC0\xC4\xD9");
  EXPECT_EQ(rt::cp437ToUtf8(std::string("\xC9\xCD\xBB")), "╔═╗");
}

TEST(Cp437, EveryByteRoundTripsThroughUtf8) {
  std::string all;
  // Starts at 1 because byte 0 becomes a blank, which would come back as 0x20 and break the round
  // trip.
  for (int b = 1; b <= 255; ++b) all += static_cast<char>(b);
  EXPECT_EQ(rt::utf8ToCp437(rt::cp437ToUtf8(all)), all);
  // Checking byte by byte names the one that fails, and proves that no two of these bytes share a
  // code point.
  for (int b = 1; b <= 255; ++b)
    EXPECT_EQ(rt::unicodeToCp437(rt::cp437ToUnicode(static_cast<std::uint8_t>(b))), b) << b;
}

TEST(Cp437, BlankForNulAndQuestionMarkForTheUnmapped) {
  EXPECT_EQ(rt::cp437ToUnicode(0), U' ');
  EXPECT_EQ(rt::unicodeToCp437(U'€'), '?');
  EXPECT_EQ(rt::unicodeToCp437(U'😀'), '?');
  // One '?' stands for the whole character, not for each of its three UTF-8 bytes.
  EXPECT_EQ(rt::utf8ToCp437("a€b"), "a?b");
}

// The exact conversion refuses where the plain one puts '?', and says where.
TEST(Cp437, ExactConversionRefusesTheUnmappedAndWhatIsNotUtf8) {
  std::string all;
  for (int b = 1; b <= 255; ++b) all += static_cast<char>(b);
  const rt::Cp437Text glyphs = rt::utf8ToCp437Exactly(rt::cp437ToUtf8(all));
  ASSERT_TRUE(glyphs.ok);
  EXPECT_EQ(glyphs.bytes, all);
  std::string controls;
  // Raw controls go in here, NUL included, whereas the string above held their glyphs: U+0001 and
  // U+263A both end as byte 0x01.
  for (int b = 0; b < 0x20; ++b) controls += static_cast<char>(b);
  controls += '\x7F';
  EXPECT_EQ(rt::utf8ToCp437Exactly(controls).bytes, controls) << "controls stand for their own bytes";
  EXPECT_EQ(rt::utf8ToCp437Exactly("").ok, true);

  struct Case {
    std::string text;
    bool notUtf8;
    char32_t refused;
    // Counted in characters from 0, not bytes: the é takes two bytes, yet the euro sign is at 5,
    // not 6.
    std::size_t at;
  } cases[] = {
      {"caf\u00e9 \u20ac", false, U'\u20ac', 5},  // the euro sign, after five characters
      {"\U0001F600", false, U'\U0001F600', 0},
      {"?", false, 0, 0},                      // a real question mark is fine (ok below)
      {"ab\xE9", true, 0, 2},                  // Latin-1, not UTF-8
      {"a\xC3", true, 0, 1},                   // cut short
      {"\xC0\xAF", true, 0, 0},                // overlong '/'
      {"\xED\xA0\x80", true, 0, 0},            // a surrogate
      {"\xF4\x90\x80\x80", true, 0, 0},        // beyond U+10FFFF
      {"\x80", true, 0, 0},                    // a stray continuation byte
  };
  for (const Case& c : cases) {
    const rt::Cp437Text t = rt::utf8ToCp437Exactly(c.text);
    // Success needs both: "?" has neither fault and passes, while "ab\xE9" has refused 0 but still
    // fails as malformed.
    const bool good = !c.notUtf8 && c.refused == 0;
    EXPECT_EQ(t.ok, good) << c.text;
    EXPECT_EQ(t.notUtf8, c.notUtf8) << c.text;
    EXPECT_EQ(t.refused, c.refused) << c.text;
    // The position is compared only for refused text; the 0 given for "?" is a filler.
    if (!good) {
      EXPECT_EQ(t.at, c.at) << c.text;
    }
  }
}

}  // namespace
