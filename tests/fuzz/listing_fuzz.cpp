// Fuzz target: the directory listing's rules on names. The first input line is a DOS-style
// mask, every further line a directory entry's name. The listing must keep exactly the
// listable names the mask takes, in its order; for plain ASCII it must agree with a slow
// reference matcher, and letters must match without regard to case.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/listing_names.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
std::string upperOf(std::string_view s) {
  std::string u(s);
  for (char& c : u) c = upper(c);
  return u;
}
std::string lowerOf(std::string_view s) {
  std::string l(s);
  for (char& c : l)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return l;
}

bool ascii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// '*' any run, '?' exactly one character, the rest one for one, letters without case.
bool wildcard(std::string_view p, std::string_view s) {
  std::vector<std::vector<char>> memo(p.size() + 1, std::vector<char>(s.size() + 1, -1));
  auto go = [&](auto& self, std::size_t i, std::size_t j) -> bool {
    char& m = memo[i][j];
    if (m >= 0) return m;
    bool r;
    if (i == p.size()) r = j == s.size();
    else if (p[i] == '*') r = self(self, i + 1, j) || (j < s.size() && self(self, i, j + 1));
    else if (j == s.size()) r = false;
    else r = (p[i] == '?' || upper(p[i]) == upper(s[j])) && self(self, i + 1, j + 1);
    m = r;
    return r;
  };
  return go(go, 0, 0);
}

// As DOS has it: an empty mask is "*", "*.*" takes every name, and a mask ending in ".*" also
// takes names without a dot by the part before it.
bool reference(std::string_view mask, std::string_view name) {
  if (mask.empty() || mask == "*.*") return true;
  if (wildcard(mask, name)) return true;
  if (mask.size() > 2 && mask.substr(mask.size() - 2) == ".*" && name.find('.') == std::string_view::npos)
    return wildcard(mask.substr(0, mask.size() - 2), name);
  return false;
}

bool listable(std::string_view name) {
  if (name.empty() || name[0] == '.') return false;
  for (char c : name)
    if (static_cast<unsigned char>(c) < 0x20) return false;
  return true;
}

// The listing's order: a-z as A-Z, then the bytes.
bool before(const std::string& a, const std::string& b) {
  const std::string ua = upperOf(a), ub = upperOf(b);
  return ua != ub ? ua < ub : a < b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t cut = input.find('\n');
  const std::string_view mask = input.substr(0, cut);
  std::vector<std::string> names;
  for (std::size_t at = cut; at != std::string_view::npos && at < input.size();) {
    const std::size_t next = input.find('\n', at + 1);
    names.emplace_back(input.substr(at + 1, next == std::string_view::npos ? std::string_view::npos : next - at - 1));
    at = next;
  }

  std::vector<std::string> taken;
  for (const std::string& n : names) {
    const bool matches = rt::maskMatches(mask, n);
    check(matches == rt::maskMatches(lowerOf(mask), upperOf(n)));
    check(matches == rt::maskMatches(upperOf(mask), lowerOf(n)));
    if (ascii(mask) && ascii(n)) check(matches == reference(mask, n));
    check(rt::maskMatches("*", n) && rt::maskMatches("", n));
    if (matches && listable(n)) taken.push_back(n);
  }

  const std::vector<std::string> listed = rt::listedNames(mask, names);
  check(listed.size() == taken.size());
  for (std::size_t i = 1; i < listed.size(); ++i) check(!before(listed[i], listed[i - 1]));
  // The same names: each kept one is listed as often as it was given.
  std::vector<std::string> sorted = taken;
  std::sort(sorted.begin(), sorted.end(), before);
  check(sorted == listed);
  return 0;
}
