// The directory listing's rules on names alone, without reading a directory: what a mask takes
// and the order names are written in. The listing itself (interpreter.h) uses the same rules.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rt {

// Whether a DOS-style mask takes the name: '*' any run, '?' one character (a UTF-8 sequence or
// one byte), letters without regard to case; an empty mask is "*", and a mask ending in ".*"
// also takes names without a dot.
bool maskMatches(std::string_view mask, std::string_view name);

// The names the listing would write for these directory entries (all taken as regular files):
// the ones the mask takes, hidden names and names holding control bytes left out, with a-z
// compared as A-Z and then by bytes.
std::vector<std::string> listedNames(std::string_view mask, const std::vector<std::string>& names);

}  // namespace rt
