// Finding a scheme by its description: equal, then the only one starting with it, and
// otherwise the nearest descriptions to suggest.
#include "app/scheme_lookup.h"

#include <algorithm>
#include <numeric>

#include "runtime/str.h"

namespace cli {

namespace {

constexpr std::size_t kMostCandidates = 3;

// The key's folding: a to z as A to Z, every other byte as it is.
std::string folded(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

}  // namespace

std::size_t editDistance(const std::string& a, const std::string& b) {
  const std::string x = folded(a), y = folded(b);
  std::vector<std::size_t> row(y.size() + 1);
  std::iota(row.begin(), row.end(), std::size_t{0});
  for (std::size_t i = 1; i <= x.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= y.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (x[i - 1] == y[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[y.size()];
}

Lookup lookUp(const std::vector<std::string>& descriptions, const std::string& wanted, bool exact) {
  const std::string key = folded(clip(wanted));
  Lookup result;
  std::vector<std::size_t> starting;
  for (std::size_t i = 0; i < descriptions.size(); ++i) {
    const std::string d = folded(clip(descriptions[i]));
    if (d == key) {
      result.found = true;
      result.index = i;
      return result;
    }
    if (!key.empty() && d.rfind(key, 0) == 0) starting.push_back(i);
  }
  result.starting = starting.size();
  if (starting.size() == 1 && !exact) {
    result.found = true;
    result.index = starting.front();
    return result;
  }
  if (!starting.empty()) {
    result.ambiguous = !exact;
    result.prefixed = true;
    starting.resize(std::min(starting.size(), kMostCandidates));
    result.candidates = starting;
    return result;
  }
  std::vector<std::pair<std::size_t, std::size_t>> byDistance;  // (distance, index)
  for (std::size_t i = 0; i < descriptions.size(); ++i)
    if (!clip(descriptions[i]).empty())  // a blank description is no name to suggest
      byDistance.emplace_back(editDistance(clip(descriptions[i]), clip(wanted)), i);
  // Ties keep the key order, the order of every scheme list.
  std::stable_sort(byDistance.begin(), byDistance.end(),
                   [](const auto& l, const auto& r) { return l.first < r.first; });
  for (std::size_t k = 0; k < byDistance.size() && k < kMostCandidates; ++k)
    result.candidates.push_back(byDistance[k].second);
  return result;
}

}  // namespace cli
