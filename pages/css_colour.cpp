/*
 * Turns the text of a colour field into three bytes of red, green and blue, and such bytes back
 * into text. parseColour strips blanks and then takes one of two ways: text starting with # is
 * read digit by digit through hexDigit, anything else is lowered and looked up by binary search in
 * kNamed. An empty optional is the only sign of failure, and a colour that does parse can go
 * through hex to get its one written form. The table is constant and nothing else is shared, so
 * calls may come in any order.
 */
#include "pages/css_colour.h"

#include <algorithm>
#include <array>

namespace pages::css {
namespace {

// Splits 0xRRGGBB into its bytes, so that the table below can be written with the digits CSS uses.
constexpr Rgb rgb(std::uint32_t v) {
  // Each cast keeps the low eight bits only, which is why no masks are needed: for 0xd2691e the
  // middle shift gives 0xd269 and the cast leaves 0x69.
  return Rgb{static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}

// Must stay in ascending byte order with lower-case names, because parseColour searches it by
// halves and would miss an entry out of place. The size has to change with the entries: a larger
// number would leave empty names at the end, which breaks the order too. Two names may share a
// colour, as aqua and cyan do.
constexpr std::array<NamedColour, 148> kNamed{{
    {"aliceblue", rgb(0xf0f8ff)},       {"antiquewhite", rgb(0xfaebd7)},      {"aqua", rgb(0x00ffff)},
    {"aquamarine", rgb(0x7fffd4)},      {"azure", rgb(0xf0ffff)},             {"beige", rgb(0xf5f5dc)},
    {"bisque", rgb(0xffe4c4)},          {"black", rgb(0x000000)},             {"blanchedalmond", rgb(0xffebcd)},
    {"blue", rgb(0x0000ff)},            {"blueviolet", rgb(0x8a2be2)},        {"brown", rgb(0xa52a2a)},
    {"burlywood", rgb(0xdeb887)},       {"cadetblue", rgb(0x5f9ea0)},         {"chartreuse", rgb(0x7fff00)},
    {"chocolate", rgb(0xd2691e)},       {"coral", rgb(0xff7f50)},             {"cornflowerblue", rgb(0x6495ed)},
    {"cornsilk", rgb(0xfff8dc)},        {"crimson", rgb(0xdc143c)},           {"cyan", rgb(0x00ffff)},
    {"darkblue", rgb(0x00008b)},        {"darkcyan", rgb(0x008b8b)},          {"darkgoldenrod", rgb(0xb8860b)},
    {"darkgray", rgb(0xa9a9a9)},        {"darkgreen", rgb(0x006400)},         {"darkgrey", rgb(0xa9a9a9)},
    {"darkkhaki", rgb(0xbdb76b)},       {"darkmagenta", rgb(0x8b008b)},       {"darkolivegreen", rgb(0x556b2f)},
    {"darkorange", rgb(0xff8c00)},      {"darkorchid", rgb(0x9932cc)},        {"darkred", rgb(0x8b0000)},
    {"darksalmon", rgb(0xe9967a)},      {"darkseagreen", rgb(0x8fbc8f)},      {"darkslateblue", rgb(0x483d8b)},
    {"darkslategray", rgb(0x2f4f4f)},   {"darkslategrey", rgb(0x2f4f4f)},     {"darkturquoise", rgb(0x00ced1)},
    {"darkviolet", rgb(0x9400d3)},      {"deeppink", rgb(0xff1493)},          {"deepskyblue", rgb(0x00bfff)},
    {"dimgray", rgb(0x696969)},         {"dimgrey", rgb(0x696969)},           {"dodgerblue", rgb(0x1e90ff)},
    {"firebrick", rgb(0xb22222)},       {"floralwhite", rgb(0xfffaf0)},       {"forestgreen", rgb(0x228b22)},
    {"fuchsia", rgb(0xff00ff)},         {"gainsboro", rgb(0xdcdcdc)},         {"ghostwhite", rgb(0xf8f8ff)},
    {"gold", rgb(0xffd700)},            {"goldenrod", rgb(0xdaa520)},         {"gray", rgb(0x808080)},
    {"green", rgb(0x008000)},           {"greenyellow", rgb(0xadff2f)},       {"grey", rgb(0x808080)},
    {"honeydew", rgb(0xf0fff0)},        {"hotpink", rgb(0xff69b4)},           {"indianred", rgb(0xcd5c5c)},
    {"indigo", rgb(0x4b0082)},          {"ivory", rgb(0xfffff0)},             {"khaki", rgb(0xf0e68c)},
    {"lavender", rgb(0xe6e6fa)},        {"lavenderblush", rgb(0xfff0f5)},     {"lawngreen", rgb(0x7cfc00)},
    {"lemonchiffon", rgb(0xfffacd)},    {"lightblue", rgb(0xadd8e6)},         {"lightcoral", rgb(0xf08080)},
    {"lightcyan", rgb(0xe0ffff)},       {"lightgoldenrodyellow", rgb(0xfafad2)}, {"lightgray", rgb(0xd3d3d3)},
    {"lightgreen", rgb(0x90ee90)},      {"lightgrey", rgb(0xd3d3d3)},         {"lightpink", rgb(0xffb6c1)},
    {"lightsalmon", rgb(0xffa07a)},     {"lightseagreen", rgb(0x20b2aa)},     {"lightskyblue", rgb(0x87cefa)},
    {"lightslategray", rgb(0x778899)},  {"lightslategrey", rgb(0x778899)},    {"lightsteelblue", rgb(0xb0c4de)},
    {"lightyellow", rgb(0xffffe0)},     {"lime", rgb(0x00ff00)},              {"limegreen", rgb(0x32cd32)},
    {"linen", rgb(0xfaf0e6)},           {"magenta", rgb(0xff00ff)},           {"maroon", rgb(0x800000)},
    {"mediumaquamarine", rgb(0x66cdaa)}, {"mediumblue", rgb(0x0000cd)},       {"mediumorchid", rgb(0xba55d3)},
    {"mediumpurple", rgb(0x9370db)},    {"mediumseagreen", rgb(0x3cb371)},    {"mediumslateblue", rgb(0x7b68ee)},
    {"mediumspringgreen", rgb(0x00fa9a)}, {"mediumturquoise", rgb(0x48d1cc)}, {"mediumvioletred", rgb(0xc71585)},
    {"midnightblue", rgb(0x191970)},    {"mintcream", rgb(0xf5fffa)},         {"mistyrose", rgb(0xffe4e1)},
    {"moccasin", rgb(0xffe4b5)},        {"navajowhite", rgb(0xffdead)},       {"navy", rgb(0x000080)},
    {"oldlace", rgb(0xfdf5e6)},         {"olive", rgb(0x808000)},             {"olivedrab", rgb(0x6b8e23)},
    {"orange", rgb(0xffa500)},          {"orangered", rgb(0xff4500)},         {"orchid", rgb(0xda70d6)},
    {"palegoldenrod", rgb(0xeee8aa)},   {"palegreen", rgb(0x98fb98)},         {"paleturquoise", rgb(0xafeeee)},
    {"palevioletred", rgb(0xdb7093)},   {"papayawhip", rgb(0xffefd5)},        {"peachpuff", rgb(0xffdab9)},
    {"peru", rgb(0xcd853f)},            {"pink", rgb(0xffc0cb)},              {"plum", rgb(0xdda0dd)},
    {"powderblue", rgb(0xb0e0e6)},      {"purple", rgb(0x800080)},            {"rebeccapurple", rgb(0x663399)},
    {"red", rgb(0xff0000)},             {"rosybrown", rgb(0xbc8f8f)},         {"royalblue", rgb(0x4169e1)},
    {"saddlebrown", rgb(0x8b4513)},     {"salmon", rgb(0xfa8072)},            {"sandybrown", rgb(0xf4a460)},
    {"seagreen", rgb(0x2e8b57)},        {"seashell", rgb(0xfff5ee)},          {"sienna", rgb(0xa0522d)},
    {"silver", rgb(0xc0c0c0)},          {"skyblue", rgb(0x87ceeb)},           {"slateblue", rgb(0x6a5acd)},
    {"slategray", rgb(0x708090)},       {"slategrey", rgb(0x708090)},         {"snow", rgb(0xfffafa)},
    {"springgreen", rgb(0x00ff7f)},     {"steelblue", rgb(0x4682b4)},         {"tan", rgb(0xd2b48c)},
    {"teal", rgb(0x008080)},            {"thistle", rgb(0xd8bfd8)},           {"tomato", rgb(0xff6347)},
    {"turquoise", rgb(0x40e0d0)},       {"violet", rgb(0xee82ee)},            {"wheat", rgb(0xf5deb3)},
    {"white", rgb(0xffffff)},           {"whitesmoke", rgb(0xf5f5f5)},        {"yellow", rgb(0xffff00)},
    {"yellowgreen", rgb(0x9acd32)},
}};

// The value 0 to 15 of a hex digit in either case, or -1, which parseColour takes as the end of
// the attempt.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// The span looks straight into the constant table, so it stays good for the whole run and nobody
// has to free it.
std::span<const NamedColour> namedColours() { return kNamed; }

std::optional<Rgb> parseColour(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  // Text that was empty or all blanks ends here, before front() is called, which needs at least
  // one character. Only spaces were stripped, so a tab makes the text no colour.
  if (text.empty()) return std::nullopt;
  if (text.front() == '#') {
    const std::string_view digits = text.substr(1);
    // A lone # and the four and eight digit forms with alpha are refused here, which also keeps
    // the loop within the six places of v.
    if (digits.size() != 3 && digits.size() != 6) return std::nullopt;
    int v[6] = {};
    for (std::size_t i = 0; i < digits.size(); ++i)
      if ((v[i] = hexDigit(digits[i])) < 0) return std::nullopt;
    // A short digit stands for itself doubled, and d * 17 is d * 16 + d: #f80 gives 255, 136, 0,
    // the same as #ff8800.
    if (digits.size() == 3)
      return Rgb{static_cast<std::uint8_t>(v[0] * 17), static_cast<std::uint8_t>(v[1] * 17),
                 static_cast<std::uint8_t>(v[2] * 17)};
    // Pairs of digits, high one first: 1e is 1 * 16 + 14 = 30. The largest, ff, is 255, so the
    // casts lose nothing.
    return Rgb{static_cast<std::uint8_t>(v[0] * 16 + v[1]), static_cast<std::uint8_t>(v[2] * 16 + v[3]),
               static_cast<std::uint8_t>(v[4] * 16 + v[5])};
  }
  std::string lower(text);
  // Lowers A to Z by hand, whatever the locale; other bytes stay as they are and so match no name.
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  const auto at = std::lower_bound(kNamed.begin(), kNamed.end(), lower,
                                   [](const NamedColour& n, const std::string& key) { return n.name < key; });
  // lower_bound gives the first name not below the key, which need not be the key: "gren" lands on
  // "grey". Past the last name, as for "zebra", there is no entry to read, so the end is tested
  // first.
  if (at == kNamed.end() || at->name != lower) return std::nullopt;
  return at->rgb;
}

// Always seven characters, with lower-case digits and leading zeros kept; parseColour reads the
// result back as the same colour.
std::string hex(Rgb colour) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "#";
  for (const std::uint8_t c : {colour.r, colour.g, colour.b}) {
    // High half first, then the low one: 0x1e becomes 1 and e. Both indexes lie between 0 and 15.
    out += kHex[c >> 4];
    out += kHex[c & 0x0F];
  }
  return out;
}

}  // namespace pages::css
