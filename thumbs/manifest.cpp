// The manifest's lines: a version line, a line for each box folder's stamp, one line an
// entry, a trailer with a checksum.
#include "thumbs/manifest.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>

#include "runtime/posix_io.h"
#include "thumbs/store.h"

namespace thumbs {

namespace {

constexpr std::string_view kVersionLine = "CORVIK THUMBNAILS 3\n";
// The manifest before box folders had stamps: the same entries, every folder to be read.
constexpr std::string_view kUnstampedVersionLine = "CORVIK THUMBNAILS 2\n";
constexpr std::string_view kFolderLine = "FOLDER ";
// The manifest of before, which kept one box's thumbnails at the top of the store.
constexpr std::string_view kOlderVersionLine = "CORVIK THUMBNAILS 1\n";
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

bool takeWord(std::string_view& text, std::string& word) {
  const std::size_t space = text.find(' ');
  if (space == 0 || space == std::string_view::npos) return false;
  word = std::string(text.substr(0, space));
  text.remove_prefix(space + 1);
  return true;
}

bool takeKind(std::string_view& text, Made& made) {
  if (text.size() < 2 || text[1] != ' ') return false;
  const char kind = text[0];
  if (kind != 'j' && kind != 'p' && kind != 'k') return false;
  made = static_cast<Made>(kind);
  text.remove_prefix(2);
  return true;
}

// "BOX SIZE MTIME KIND W H NAME"
bool parseEntry(std::string_view line, Entry& entry) {
  if (!takeWord(line, entry.box) || !takeNumber(line, entry.size) || !takeNumber(line, entry.mtimeNs) ||
      !takeKind(line, entry.made) || !takeNumber(line, entry.width) || !takeNumber(line, entry.height) ||
      line.empty())
    return false;
  entry.picture = std::string(line);
  return true;
}

// "FOLDER BOX DEVICE INODE MTIME CTIME"
bool parseFolder(std::string_view line, std::string& box, FolderStamp& stamp) {
  line.remove_prefix(kFolderLine.size());
  if (!takeWord(line, box) || !takeNumber(line, stamp.device) || !takeNumber(line, stamp.inode) ||
      !takeNumber(line, stamp.mtimeNs))
    return false;
  const char* end = line.data() + line.size();
  const auto [next, error] = std::from_chars(line.data(), end, stamp.ctimeNs);
  return error == std::errc() && next == end;
}

// "SIZE MTIME W H KIND NAME", of the older manifest: only the thumbnail's name is wanted.
bool parseOlderEntry(std::string_view line, std::string& thumbnail) {
  std::int64_t number = 0;
  Made made = Made::Kept;
  for (int i = 0; i < 4; ++i)
    if (!takeNumber(line, number)) return false;
  if (!takeKind(line, made) || line.empty()) return false;
  if (made != Made::Kept) thumbnail = thumbnailName(line, made);
  return true;
}

// The lines between the version line and a whole trailer, or false when the text is not whole.
bool wholeBody(std::string_view text, std::string_view version, std::string_view& lines) {
  if (!text.starts_with(version) || !text.ends_with('\n')) return false;
  const std::size_t trailer = text.rfind('\n', text.size() - 2);
  if (trailer == std::string_view::npos) return false;
  const std::string_view body = text.substr(0, trailer + 1);
  std::string_view last = text.substr(trailer + 1);
  last.remove_suffix(1);
  std::size_t count = 0;
  if (!last.starts_with(kTrailer)) return false;
  last.remove_prefix(kTrailer.size());
  if (!takeNumber(last, count) || last != hex(checksum(body))) return false;
  lines = body.substr(version.size());
  std::size_t seen = 0;
  for (const char c : lines) seen += c == '\n';
  return seen == count;
}

}  // namespace

std::string thumbnailName(std::string_view picture, Made made) {
  std::string name(picture);
  name += thumbnailExtension(made);
  return name;
}

namespace {

constexpr std::int64_t kSettledNs = 2'000'000'000;

FolderStamp stampFrom(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), rt::nanoseconds(st.st_mtim),
          rt::nanoseconds(st.st_ctim)};
}

}  // namespace

std::optional<FolderStamp> folderStampOf(int fd) {
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) return std::nullopt;
  return stampFrom(st);
}

// By path, followed: the stamp of a folder as a listing of that path would open it now (the
// picture folder as the scheme names it). It is only compared, never acted on: a link planted
// there can only make a stamp differ, and the command then lists the folder itself.
std::optional<FolderStamp> folderStampAt(const std::string& path) {
  struct stat st {};
  if (::stat(path.empty() ? "." : path.c_str(), &st) != 0) return std::nullopt;
  return stampFrom(st);
}

bool settled(const FolderStamp& stamp) {
  timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return stamp.ctimeNs <= rt::nanoseconds(now) - kSettledNs;
}

std::string formatManifest(const Manifest& entries, const FolderStamps& folders) {
  std::string text(kVersionLine);
  for (const auto& [box, f] : folders)
    text += std::string(kFolderLine) + box + ' ' + std::to_string(f.device) + ' ' + std::to_string(f.inode) + ' ' +
            std::to_string(f.mtimeNs) + ' ' + std::to_string(f.ctimeNs) + '\n';
  for (const auto& [key, e] : entries) {
    text += e.box + ' ' + std::to_string(e.size) + ' ' + std::to_string(e.mtimeNs) + ' ' +
            static_cast<char>(e.made) + ' ' + std::to_string(e.width) + ' ' + std::to_string(e.height) + ' ';
    text += e.picture;
    text += '\n';
  }
  const std::uint64_t sum = checksum(text);
  text += std::string(kTrailer) + std::to_string(folders.size() + entries.size()) + ' ' + hex(sum) + '\n';
  return text;
}

ParsedManifest parseManifest(std::string_view text) {
  ParsedManifest parsed;
  std::string_view rest;
  if (wholeBody(text, kOlderVersionLine, rest)) {
    for (std::size_t end; !rest.empty(); rest.remove_prefix(end + 1)) {
      end = rest.find('\n');
      std::string thumbnail;
      if (!parseOlderEntry(rest.substr(0, end), thumbnail)) return {};
      if (!thumbnail.empty()) parsed.olderFiles.push_back(std::move(thumbnail));
    }
    return parsed;
  }
  if (!wholeBody(text, kVersionLine, rest) && !wholeBody(text, kUnstampedVersionLine, rest)) return {};
  for (std::size_t end; !rest.empty(); rest.remove_prefix(end + 1)) {
    end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    if (line.starts_with(kFolderLine)) {
      std::string box;
      FolderStamp stamp;
      if (!parseFolder(line, box, stamp) || !parsed.folders.emplace(std::move(box), stamp).second) return {};
      continue;
    }
    Entry entry;
    if (!parseEntry(line, entry)) return {};
    // Written in key order, so each entry goes at the end; one out of order is taken as damage.
    auto key = std::make_pair(entry.box, entry.picture);
    if (!parsed.entries.empty() && !(parsed.entries.rbegin()->first < key)) return {};
    parsed.entries.emplace_hint(parsed.entries.end(), std::move(key), std::move(entry));
  }
  return parsed;
}

ParsedManifest readManifest(int storeFd) {
  const std::string name(kManifestName);
  const rt::FileDescriptor fd(::openat(storeFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.isOpen()) return {};
  return readManifestFrom(fd.get());
}

ParsedManifest readManifestFrom(int fd) {
  std::string text;
  char block[65536];
  for (;;) {
    const ssize_t got = ::read(fd, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return {};
    if (got == 0) break;
    text.append(block, static_cast<std::size_t>(got));
  }
  return parseManifest(text);
}

int writeManifest(int storeFd, const Manifest& entries, const FolderStamps& folders) {
  return replaceFileAt(storeFd, std::string(kManifestName), formatManifest(entries, folders));
}

}  // namespace thumbs
