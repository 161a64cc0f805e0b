// STRING(n): n code page 437 bytes, blank-padded, no terminator.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

template <std::size_t N>
class Str {
 public:
  static constexpr std::size_t width = N;

  Str() { bytes_.fill(' '); }
  Str(std::string_view s) { assign(s); }  // NOLINT: texts convert freely, as in the records
  Str& operator=(std::string_view s) {
    assign(s);
    return *this;
  }
  template <std::size_t M>
  Str& operator=(const Str<M>& other) {
    assign(other.full());
    return *this;
  }

  // Cuts or pads with blanks to N.
  void assign(std::string_view s) {
    std::size_t n = std::min(s.size(), N);
    if (n > 0) std::memcpy(bytes_.data(), s.data(), n);  // an empty view may have no data at all
    std::fill(bytes_.begin() + n, bytes_.end(), ' ');
  }
  void fill(char c) { bytes_.fill(c); }

  // All N stored bytes, trailing blanks included.
  std::string_view full() const { return {bytes_.data(), N}; }
  // The value with its trailing blanks removed.
  std::string clip() const {
    std::size_t n = N;
    while (n > 0 && bytes_[n - 1] == ' ') --n;
    return std::string(bytes_.data(), n);
  }
  bool blank() const { return clip().empty(); }

  char* data() { return bytes_.data(); }
  const char* data() const { return bytes_.data(); }
  char& operator[](std::size_t i) { return bytes_[i]; }
  char operator[](std::size_t i) const { return bytes_[i]; }

  bool operator==(const Str&) const = default;
  bool operator==(std::string_view s) const { return full() == Str(s).full(); }

 private:
  std::array<char, N> bytes_;
};

// A text with its trailing blanks removed.
inline std::string clip(std::string_view s) {
  std::size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') --n;
  return std::string(s.substr(0, n));
}
