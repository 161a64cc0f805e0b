// The manifest's lines: a version line, one line an entry, a trailer with a checksum.
#include "thumbs/manifest.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>

#include "runtime/posix_io.h"

namespace thumbs {

namespace {

// Turns entries into the manifest's text and back, and reads and writes that text as a file.
// Formatting appends the trailer last; parsing checks the trailer first and only then splits the
// lines before it. Whatever does not fit gives an empty map, not part of the entries. The line
// layout is written in formatManifest and read in parseEntry, so the two have to change together.
constexpr std::string_view kVersionLine = "CORVIK THUMBNAILS 1\n";
constexpr std::string_view kTrailer = "END ";

// FNV-1a, 64 bits: enough to tell a damaged file from a whole one.
std::uint64_t checksum(std::string_view text) {
  std::uint64_t hash = 14695981039346656037ull;
  for (const unsigned char c : text) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash;
}

// Padded to 16 digits because parseManifest compares the checksum as text.
std::string hex(std::uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

// Takes a number and the single space after it: "12 34" gives 12 and leaves "34". A number that
// ends the text is refused.
template <typename Number>
bool takeNumber(std::string_view& text, Number& value) {
  const char* end = text.data() + text.size();
  const auto [next, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || next == end || *next != ' ') return false;
  text.remove_prefix(static_cast<std::size_t>(next - text.data()) + 1);
  return true;
}

// "SIZE MTIME W H KIND NAME"
bool parseEntry(std::string_view line, Entry& entry) {
  // The size check comes before line[1] is read and leaves room for a name of at least one
  // character.
  if (!takeNumber(line, entry.size) || !takeNumber(line, entry.mtimeNs) || !takeNumber(line, entry.boxWidth) ||
      !takeNumber(line, entry.boxHeight) || line.size() < 3 || line[1] != ' ')
    return false;
  const char kind = line[0];
  if (kind != 'j' && kind != 'p' && kind != 'k') return false;
  // The enum's values are these letters, so the check above makes the cast valid.
  entry.made = static_cast<Made>(kind);
  // The name is all that remains, so it may hold spaces.
  entry.picture = std::string(line.substr(2));
  return !entry.picture.empty();
}

}  // namespace

// The extension is added, not swapped: "a.png" made as JPEG becomes "a.png.jpg", apart from the
// one for "a.jpg".
std::string thumbnailName(std::string_view picture, Made made) {
  std::string name(picture);
  name += made == Made::Png ? ".png" : ".jpg";
  return name;
}

std::string formatManifest(const std::vector<Entry>& entries) {
  std::string text(kVersionLine);
  for (const Entry& e : entries) {
    text += std::to_string(e.size) + ' ' + std::to_string(e.mtimeNs) + ' ' + std::to_string(e.boxWidth) + ' ' +
            std::to_string(e.boxHeight) + ' ' + static_cast<char>(e.made) + ' ';
    text += e.picture;
    text += '\n';
  }
  const std::uint64_t sum = checksum(text);
  text += std::string(kTrailer) + std::to_string(entries.size()) + ' ' + hex(sum) + '\n';
  return text;
}

std::unordered_map<std::string, Entry> parseManifest(std::string_view text) {
  std::unordered_map<std::string, Entry> entries;
  if (!text.starts_with(kVersionLine) || !text.ends_with('\n')) return {};
  // Skips the final newline to find the one before the trailer. The version line checked above
  // keeps the size well over 2; alone, it has no second newline and is refused.
  const std::size_t trailer = text.rfind('\n', text.size() - 2);
  if (trailer == std::string_view::npos) return {};
  const std::string_view body = text.substr(0, trailer + 1);
  std::string_view last = text.substr(trailer + 1);
  last.remove_suffix(1);
  std::size_t count = 0;
  if (!last.starts_with(kTrailer)) return {};
  last.remove_prefix(kTrailer.size());
  // takeNumber has removed the count, so only the checksum's digits may be left.
  if (!takeNumber(last, count) || last != hex(checksum(body))) return {};

  std::string_view rest = body.substr(kVersionLine.size());
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    Entry entry;
    if (!parseEntry(rest.substr(0, end), entry)) return {};
    // Copied first, as the entry holding the name is moved in the same call.
    std::string name = entry.picture;
    entries.insert_or_assign(std::move(name), std::move(entry));
    rest.remove_prefix(end + 1);
  }
  // Two lines for one picture merge into one entry, so the count no longer matches and the whole
  // manifest is refused.
  if (entries.size() != count) return {};
  return entries;
}

std::unordered_map<std::string, Entry> readManifest(const std::string& path) {
  const rt::FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.isOpen()) return {};
  std::string text;
  char block[65536];
  for (;;) {
    const ssize_t got = ::read(fd.get(), block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    // A failed read drops what was already read.
    if (got < 0) return {};
    if (got == 0) break;
    text.append(block, static_cast<std::size_t>(got));
  }
  return parseManifest(text);
}

int writeManifest(const std::string& path, const std::vector<Entry>& entries) {
  const std::string text = formatManifest(entries);
  const std::string temporary = rt::joinPath(rt::folderOf(path), ".crvtmp-manifest");
  // O_TRUNC lets a temporary file left by an interrupted run be reused.
  rt::FileDescriptor fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!fd.isOpen()) return errno;
  int error = rt::writeAll(fd.get(), text.data(), text.size());
  // Synced before the rename, so the manifest's name does not come to stand for data not yet on
  // disk.
  if (error == 0 && ::fsync(fd.get()) != 0) error = errno;
  // Closed even after a failure, but the first error is the one kept.
  if (const int closed = fd.close(); error == 0) error = closed;
  if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.c_str());
    return error;
  }
  return rt::syncFolder(rt::folderOf(path));
}

}  // namespace thumbs
