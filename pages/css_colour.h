// Colours as the scheme's fields hold them, read the way CSS reads a colour: #RGB, #RRGGBB or
// one of CSS's named colours, letters in either case. Anything else is not a colour, and the
// gallery page leaves it out rather than write it into its style as it was typed.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace pages::css {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

struct NamedColour {
  std::string_view name;  // lower case, as CSS lists it
  Rgb rgb;
};

// Every named colour of CSS Color 4 (148 names, the grey and gray spellings both), in
// alphabetical order. "transparent" and "currentcolor" are keywords, not named colours.
std::span<const NamedColour> namedColours();

// The colour a field's text names, blanks around it ignored; nothing when it names none.
std::optional<Rgb> parseColour(std::string_view text);

// "#rrggbb": the one form the page writes.
std::string hex(Rgb colour);

}  // namespace pages::css
