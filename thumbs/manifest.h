// The manifest in the thumbnail store: for each thumbnail the box folder it is in, the picture
// it was made from (name, size, modification time), the kind of file made and its size, or
// that the picture was kept as it is; and for each box folder how it was when its names were
// last read and found to hold every thumbnail named here, so a run can tell that nothing has
// been added to it or removed from it since without reading it again. It ends in a trailer
// holding the count and a checksum of all before it, so a damaged or cut file is seen: it is
// then read as empty and every thumbnail is made again.
#pragma once

#include <cstdint>
#include <cstddef>
#include <map>
#include <memory>
#include <memory_resource>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace thumbs {

inline constexpr std::string_view kManifestName = "MANIFEST.TXT";

enum class Made : char { Jpeg = 'j', Png = 'p', Kept = 'k' };

struct Entry {
  std::string box;      // the box folder, "160x120"
  std::string picture;  // the picture's name in the picture folder
  std::int64_t size = 0;
  std::int64_t mtimeNs = 0;
  Made made = Made::Kept;
  int width = 0, height = 0;  // the thumbnail's, when made
  bool operator==(const Entry&) const = default;
};

// Allocates a manifest's entries from one arena of its own, given back whole when the last map
// using it goes: a store's manifest is read, changed a little and dropped in one run, and its
// thousands of entries are then not freed one by one. An entry erased leaves its room until
// then. A map moved takes its arena along; a copy gets an arena of its own.
template <class T>
struct ArenaAllocator {
  using value_type = T;
  using propagate_on_container_move_assignment = std::true_type;
  using propagate_on_container_swap = std::true_type;

  ArenaAllocator() : arena(std::make_shared<std::pmr::monotonic_buffer_resource>()) {}
  // Copied, never moved from: an allocator moved keeps its arena, as allocators must.
  ArenaAllocator(const ArenaAllocator&) = default;
  ArenaAllocator& operator=(const ArenaAllocator&) = default;
  template <class U>
  ArenaAllocator(const ArenaAllocator<U>& other) : arena(other.arena) {}  // NOLINT: rebinding shares the arena
  ArenaAllocator select_on_container_copy_construction() const { return {}; }

  T* allocate(std::size_t n) { return static_cast<T*>(arena->allocate(n * sizeof(T), alignof(T))); }
  void deallocate(T*, std::size_t) {}
  template <class U>
  bool operator==(const ArenaAllocator<U>& other) const {
    return arena == other.arena;
  }

  std::shared_ptr<std::pmr::monotonic_buffer_resource> arena;
};

// Entries by box folder, then picture name.
using Manifest = std::map<std::pair<std::string, std::string>, Entry, std::less<>,
                          ArenaAllocator<std::pair<const std::pair<std::string, std::string>, Entry>>>;

// A folder as its own entry in the store says it is: any name added to it, removed or renamed
// in it changes its change time (and its modification time), and one put in its place is
// another inode.
struct FolderStamp {
  std::uint64_t device = 0, inode = 0;
  std::int64_t mtimeNs = 0, ctimeNs = 0;
  bool operator==(const FolderStamp&) const = default;
};
// By box folder: each one's stamp when its names were read and held every file the
// manifest names in it.
using FolderStamps = std::map<std::string, FolderStamp, std::less<>>;
// The stamp of the folder open at `fd`, or at `path`, as it is now; nothing when it cannot be
// told.
std::optional<FolderStamp> folderStampOf(int fd);
std::optional<FolderStamp> folderStampAt(const std::string& path);
// Whether the folder's last change is old enough that any change from now on changes its stamp:
// two seconds, the coarsest tick of a file system's clock. A change within the tick of the last
// one would leave the stamp as it was.
bool settled(const FolderStamp& stamp);

// The thumbnail's name in its box folder: the picture's name and the type's extension.
std::string thumbnailName(std::string_view picture, Made made);
inline std::string_view thumbnailExtension(Made made) { return made == Made::Png ? ".png" : ".jpg"; }

std::string formatManifest(const Manifest& entries, const FolderStamps& folders = {});

struct ParsedManifest {
  Manifest entries;
  FolderStamps folders;
  // The thumbnails an older manifest named at the top of the store, to be removed.
  std::vector<std::string> olderFiles;
};
// The entries of a whole, undamaged manifest; empty for anything else.
ParsedManifest parseManifest(std::string_view text);

// Reads the manifest in the store open at `storeFd`; empty when it is missing, unreadable,
// damaged or a link.
ParsedManifest readManifest(int storeFd);
// The same of the manifest file open at `fd`.
ParsedManifest readManifestFrom(int fd);
// Writes it into the store through a temporary file renamed over it, synced with the store.
// Returns 0 or the errno of the step that failed (the old manifest then stays).
int writeManifest(int storeFd, const Manifest& entries, const FolderStamps& folders);

}  // namespace thumbs
