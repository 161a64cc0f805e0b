// The manifest in the thumbnail folder: for each thumbnail the picture it was made from (name,
// size, modification time), the box and the kind of file made, or that the picture was kept as
// it is. It ends in a trailer holding the count and a checksum of all before it, so a damaged
// or cut file is seen: it is then read as empty and every thumbnail is made again.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace thumbs {

inline constexpr std::string_view kManifestName = "MANIFEST.TXT";

enum class Made : char { Jpeg = 'j', Png = 'p', Kept = 'k' };

struct Entry {
  std::string picture;
  std::int64_t size = 0;
  std::int64_t mtimeNs = 0;
  int boxWidth = 0;
  int boxHeight = 0;
  Made made = Made::Kept;
  bool operator==(const Entry&) const = default;
};

// The thumbnail's name in the thumbnail folder: the picture's name and the type's extension.
std::string thumbnailName(std::string_view picture, Made made);

std::string formatManifest(const std::vector<Entry>& entries);
// The entries of a whole, undamaged manifest by picture name; empty for anything else.
std::unordered_map<std::string, Entry> parseManifest(std::string_view text);

// Reads `path`; empty when it is missing, unreadable or damaged.
std::unordered_map<std::string, Entry> readManifest(const std::string& path);
// Writes `path` through a temporary file renamed over it, synced with its folder. Returns 0 or
// the errno of the step that failed (the old manifest then stays).
int writeManifest(const std::string& path, const std::vector<Entry>& entries);

}  // namespace thumbs
