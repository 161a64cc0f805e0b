// Finding a scheme by the description a script gives.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace cli {

struct Lookup {
  // The description found (its index), or none.
  bool found = false;
  std::size_t index = 0;
  // When none was found: the descriptions that start with the one asked for, when more than
  // one does; otherwise the nearest by edit distance, nearest first, blank ones left out.
  // At most three.
  std::vector<std::size_t> candidates;
  bool ambiguous = false;     // more than one description starts with the one asked for
  bool prefixed = false;      // the candidates are descriptions that start with it
  std::size_t starting = 0;   // how many do
};

// Looks `wanted` up among clipped descriptions in key order: the one equal to it, letter case
// (a to z, as the key folds) and trailing blanks aside; when none is, and unless `exact`, the
// only one that starts with it. An empty `wanted` matches only a blank description. With
// `exact`, the descriptions that start with it are the candidates when there are any.
Lookup lookUp(const std::vector<std::string>& descriptions, const std::string& wanted, bool exact = false);

// The edit distance of two texts with a-z taken as A-Z.
std::size_t editDistance(const std::string& a, const std::string& b);

}  // namespace cli
