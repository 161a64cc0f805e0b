// The program names the finder offers at every run, one per slot: browser 1, 2, 3 and the
// viewer. Each is what Debian, Ubuntu and Fedora install under that name: the desktop's
// default-browser launcher, a graphical browser, a terminal browser that works over ssh, and a
// pager for the page's source.
#pragma once

#include <array>

inline constexpr std::array<const char*, 4> kFinderDefaultNames = {"xdg-open", "firefox", "lynx", "less"};
