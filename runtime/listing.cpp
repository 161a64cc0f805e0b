// The interpreter's built-in directory listing ("DIR path\mask /O /B > file"), written natively.
//
// Speed matters on directories of a million pictures: entries come from getdents64 in large
// blocks and are stat'ed only when their type is unknown or a symbolic link; names are kept in
// one arena (the Listing handed back); the sort compares a precomputed 8-byte upper-cased key
// taken after the prefix all names share, so most comparisons are one integer compare; the
// output goes through one 1 MiB buffer with write(2), into a new file that replaces the old
// listing only when it is whole.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/dir_entries.h"
#include "runtime/interpreter.h"
#include "runtime/listing_names.h"
#include "runtime/posix_io.h"
#include "runtime/replace_file.h"

namespace rt {
namespace {

constexpr unsigned char upper(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }

// Length in bytes of the character at s[i]: a well-formed UTF-8 sequence, otherwise one byte
// (a name in a single-byte code page).
std::size_t charLength(std::string_view s, std::size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  const std::size_t n = b < 0xC2 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : b < 0xF5 ? 4 : 1;
  if (n == 1 || i + n > s.size()) return 1;
  for (std::size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 1;
  const auto b1 = static_cast<unsigned char>(s[i + 1]);
  // Overlong forms, surrogates and code points above U+10FFFF are not UTF-8.
  if ((b == 0xE0 && b1 < 0xA0) || (b == 0xED && b1 >= 0xA0) || (b == 0xF0 && b1 < 0x90) || (b == 0xF4 && b1 >= 0x90))
    return 1;
  return n;
}

// A DOS mask: '*' any run of characters, '?' exactly one, letters without regard to case.
// As in DOS, a mask ending in ".*" also takes names without an extension ("*.*" takes all).
class Mask {
 public:
  explicit Mask(std::string_view mask) {
    for (char c : mask) pattern_ += static_cast<char>(upper(static_cast<unsigned char>(c)));
    if (pattern_.empty()) pattern_.assign(1, '*');
    all_ = pattern_.find_first_not_of('*') == std::string::npos || pattern_ == "*.*";
    const std::string_view p = pattern_;
    if (p.size() > 1 && p[0] == '*' && p.substr(1).find_first_of("*?") == std::string::npos &&
        !(p.size() >= 2 && p.substr(p.size() - 2) == ".*"))
      suffix_ = pattern_.substr(1);
    if (p.size() >= 2 && p.substr(p.size() - 2) == ".*") bare_ = pattern_.substr(0, p.size() - 2);
  }

  bool matches(std::string_view name) const {
    if (all_) return true;
    if (!suffix_.empty()) return endsWith(name, suffix_);
    if (match(pattern_, name)) return true;
    return !bare_.empty() && name.find('.') == std::string_view::npos && match(bare_, name);
  }

  bool hasWildcard() const { return pattern_.find_first_of("*?") != std::string::npos; }

 private:
  static bool endsWith(std::string_view name, std::string_view suffix) {
    if (name.size() < suffix.size()) return false;
    const char* n = name.data() + (name.size() - suffix.size());
    for (std::size_t i = 0; i < suffix.size(); ++i)
      if (upper(static_cast<unsigned char>(n[i])) != static_cast<unsigned char>(suffix[i])) return false;
    return true;
  }

  // Wildcard match with one backtracking point per star: linear in practice.
  static bool match(std::string_view p, std::string_view s) {
    std::size_t pi = 0, si = 0, starP = std::string_view::npos, starS = 0;
    while (si < s.size()) {
      if (pi < p.size() && p[pi] == '*') {
        starP = pi++;
        starS = si;
      } else if (pi < p.size() && p[pi] == '?') {
        ++pi;
        si += charLength(s, si);
      } else if (pi < p.size() && static_cast<unsigned char>(p[pi]) == upper(static_cast<unsigned char>(s[si]))) {
        ++pi;
        ++si;
      } else if (starP != std::string_view::npos) {
        pi = starP + 1;
        starS += charLength(s, starS);
        si = starS;
      } else {
        return false;
      }
    }
    while (pi < p.size() && p[pi] == '*') ++pi;
    return pi == p.size();
  }

  std::string pattern_;
  std::string suffix_;  // "*.JPG": a plain suffix test
  std::string bare_;    // "NAME.*": "NAME" also matches names without a dot
  bool all_ = false;
};

// The output: one buffer, written with write(2) when full. Names are at most a few hundred
// bytes, far below the buffer's size.
class Output {
 public:
  explicit Output(int fd) : fd_(fd), buffer_(new char[kSize]) {}  // not cleared: only what is written is touched
  void line(const char* s, std::size_t n) {
    if (used_ + n + 2 > kSize) flush();
    std::memcpy(buffer_.get() + used_, s, n);
    buffer_[used_ + n] = '\r';
    buffer_[used_ + n + 1] = '\n';
    used_ += n + 2;
  }
  // 0, or the errno of the first failed write.
  int finish() {
    flush();
    return error_;
  }

 private:
  static constexpr std::size_t kSize = 1 << 20;
  void flush() {
    if (error_ == 0) error_ = writeAll(fd_, buffer_.get(), used_);
    used_ = 0;
  }

  int fd_;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
  int error_ = 0;
};


// A name the listing can carry: not hidden, and no control byte that would break its line
// (a line feed would split it, a Ctrl-Z at a line's start ends a text file).
bool listable(const char* name, std::size_t n) {
  if (n == 0 || name[0] == '.') return false;
  for (std::size_t i = 0; i < n; ++i)
    if (static_cast<unsigned char>(name[i]) < 0x20) return false;
  return true;
}

// Regular files, and what a symbolic link resolves to when that is a regular file: the
// listing shows what the path names, as DOS did.
bool regularFile(int dirFd, const char* name, unsigned char type) {
  if (type == DT_REG) return true;
  if (type != DT_LNK && type != DT_UNKNOWN) return false;
  struct stat st {};
  return ::fstatat(dirFd, name, &st, 0) == 0 && S_ISREG(st.st_mode);
}

// 0, or the errno of the directory read that failed. `entry`, when given, is told every entry
// but "." and "..".
int readNames(int dirFd, const Mask& mask, Listing& names, const EntrySeen* entry) {
  constexpr std::size_t kBlock = 1 << 20;
  const std::unique_ptr<char[]> block(new char[kBlock]);  // not cleared: a small folder touches little of it
  return forEachEntry(dirFd, block.get(), kBlock, [&](const char* name, std::size_t n, unsigned char type) {
    if (entry != nullptr && !(name[0] == '.' && (n == 1 || (n == 2 && name[1] == '.')))) (*entry)({name, n});
    if (listable(name, n) && mask.matches({name, n}) && regularFile(dirFd, name, type)) names.add({name, n});
  });
}

}  // namespace

int writeListing(const Listing& names, const std::string& outFile) {
  ReplaceFile fresh(outFile);
  if (!fresh.made()) return fresh.error();
  Output output(fresh.fd());
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string_view name = names[i];
    output.line(name.data(), name.size());
  }
  if (const int error = output.finish(); error != 0) return error;  // the temporary goes with `fresh`
  return fresh.commit();
}

bool maskMatches(std::string_view mask, std::string_view name) { return Mask(mask).matches(name); }

std::vector<std::string> listedNames(std::string_view mask, const std::vector<std::string>& names) {
  const Mask m(mask);
  Listing kept;
  for (const std::string& n : names)
    if (listable(n.data(), n.size()) && m.matches(n)) kept.add(n);
  kept.sort();
  std::vector<std::string> out;
  for (std::size_t i = 0; i < kept.size(); ++i) out.emplace_back(kept[i]);
  return out;
}

void Listing::add(std::string_view name) {
  entries_.push_back({0, static_cast<std::uint32_t>(arena_.size()), static_cast<std::uint32_t>(name.size())});
  arena_.insert(arena_.end(), name.begin(), name.end());
}

void Listing::sort() {
  if (entries_.size() < 2) return;
  const std::size_t prefix = sharedPrefix();
  for (Entry& e : entries_) e.key = keyAt(e, prefix);
  const std::size_t from = prefix + 8;
  std::sort(entries_.begin(), entries_.end(), [this, from](const Entry& a, const Entry& b) {
    if (a.key != b.key) return a.key < b.key;
    return tieLess(a, b, from);
  });
}

// Length of the upper-cased prefix every name shares (names in bulk often start alike).
std::size_t Listing::sharedPrefix() const {
  const std::string_view first = view(entries_.front());
  std::size_t n = first.size();
  for (const Entry& e : entries_) {
    const std::string_view s = view(e);
    std::size_t i = 0;
    const std::size_t m = std::min(n, s.size());
    while (i < m && upper(static_cast<unsigned char>(s[i])) == upper(static_cast<unsigned char>(first[i]))) ++i;
    n = i;
    if (n == 0) break;
  }
  return n;
}

std::uint64_t Listing::keyAt(const Entry& e, std::size_t from) const {
  std::uint64_t k = 0;
  const char* p = arena_.data() + e.offset;
  for (std::size_t i = 0; i < 8; ++i) {
    const std::size_t at = from + i;
    k = (k << 8) | (at < e.length ? upper(static_cast<unsigned char>(p[at])) : 0u);
  }
  return k;
}

bool Listing::tieLess(const Entry& a, const Entry& b, std::size_t from) const {
  const char* pa = arena_.data() + a.offset;
  const char* pb = arena_.data() + b.offset;
  const std::size_t m = std::min(a.length, b.length);
  for (std::size_t i = from; i < m; ++i) {
    const unsigned char ca = upper(static_cast<unsigned char>(pa[i]));
    const unsigned char cb = upper(static_cast<unsigned char>(pb[i]));
    if (ca != cb) return ca < cb;
  }
  if (a.length != b.length) return a.length < b.length;
  return std::memcmp(pa, pb, a.length) < 0;
}

namespace {

// listDirectory, its names handed back and each entry told to `entry` when it is given.
ListingResult list(const std::string& pathAndMask, const std::string& outFile, Listing* handedBack,
                   const EntrySeen* entry) {
  // The directory is everything up to the last separator; DOS paths may use backslashes.
  const std::size_t cut = pathAndMask.find_last_of("/\\");
  std::string dir = cut == std::string::npos ? std::string() : pathAndMask.substr(0, cut + 1);
  std::string maskText = cut == std::string::npos ? pathAndMask : pathAndMask.substr(cut + 1);
  std::replace(dir.begin(), dir.end(), '\\', '/');
  if (dir.empty()) dir.assign(1, '.');

  Mask mask(maskText);
  // "DIR PICS" lists the directory PICS, as DOS does.
  if (!maskText.empty() && !mask.hasWildcard()) {
    const std::string whole = joinPath(dir == "." ? std::string() : dir, maskText);
    struct stat st {};
    if (::stat(whole.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      dir = whole;
      mask = Mask("*");
    }
  }

  Listing own;
  Listing& names = handedBack ? *handedBack : own;
  names = Listing();
  ListingResult result;
  result.folder = dir;
  const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0 && errno != ENOENT) {
    result.failed = ListingResult::Failed::Folder;
    result.error = errno;
    return result;
  }
  result.folderMissing = dirFd < 0;  // a directory that does not exist gives an empty listing
  names.setFolder(dir, result.folderMissing);
  if (dirFd >= 0) {
    const int error = readNames(dirFd, mask, names, entry);
    ::close(dirFd);
    if (error != 0) {
      result.failed = ListingResult::Failed::Folder;
      result.error = error;
      return result;
    }
  }
  names.sort();
  if (outFile.empty()) return result;  // only handed back: a dry run writes nothing
  if (const int error = writeListing(names, outFile); error != 0) {
    result.failed = ListingResult::Failed::Output;
    result.error = error;
  }
  return result;
}

}  // namespace

ListingResult listDirectory(const std::string& pathAndMask, const std::string& outFile, Listing* names) {
  return list(pathAndMask, outFile, names, nullptr);
}

ListingResult listAhead(const std::string& pathAndMask, Listing& names, const EntrySeen& entry) {
  return list(pathAndMask, "", &names, &entry);
}

}  // namespace rt
