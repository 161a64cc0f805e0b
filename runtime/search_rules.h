// The program search's rules on names and paths, apart from the walk so they can be tested alone.
#pragma once

#include <string>
#include <string_view>

namespace rt::search {

constexpr unsigned char upper(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }

// The name as the walk compares it: a-z turned to A-Z, nothing else changed.
std::string foldName(std::string_view name);

// Whether an entry's name is the folded name, ASCII letters compared without regard to case.
bool sameName(std::string_view entry, std::string_view folded);

// The pseudo-filesystems of the real root that the walk never enters, whatever device they
// report: /proc, /sys, /dev and everything below them.
bool excludedDirectory(std::string_view absolutePath);

// Whether a path can stand on one line of the listing: no control byte (a line feed would
// split it, a Ctrl-Z at a line's start would end the file).
bool listablePath(std::string_view path);

// The order of the listing: a-z compared as A-Z, then the bytes themselves, so paths that
// differ only in case still come out in one fixed order.
bool listingBefore(std::string_view a, std::string_view b);

}  // namespace rt::search
