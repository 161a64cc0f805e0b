// Thumbnails of a folder's pictures: made by a pool of worker processes, kept in a store of
// Corvik's own inside the picture folder that every scheme and every run over that folder
// shares, keyed by picture and by the size made, remade only when a picture changed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace thumbs {

class FolderLooks;

// The store inside the picture folder: the manifest, its lock, and a folder for each size made
// ("160x120/"), holding nothing but thumbnails. The listing for a page never takes it as a
// picture, and it is never followed when it is a link.
inline constexpr std::string_view kFolder = "CRVTHUMB";

// The size a thumbnail is made to fit: at most `width` by `height` pixels, cropped to those
// proportions, never larger than the picture. A side of 0 has no bound: the other side alone
// decides and nothing is cropped; 0 by 0 makes nothing.
struct Box {
  int width = 0;
  int height = 0;
  bool operator==(const Box&) const = default;
  bool makesNothing() const { return width < 1 && height < 1; }
};

// The store's folder of a box's thumbnails: "160x120", "0x180".
std::string boxFolder(Box box);

enum class State {
  Made,     // made (or remade) in this run
  Current,  // already there and made from this picture at this size
  Kept,     // not a picture, a damaged one or one too large: the page keeps the original
  Retry,    // not made this time (a worker that died on it, a limit, a file that would not
            // open): the page keeps the original, and the next run tries again
};

struct Thumbnail {
  std::string picture;  // the name as listed, relative to the picture folder
  State state = State::Kept;
  std::string file;     // relative to the picture folder ("CRVTHUMB/160x120/x.jpg.jpg"); empty unless made or current
  int width = 0, height = 0;  // the thumbnail's own size, when there is one
  std::string why{};          // Kept or Retry: the worker's reason
};

// Told how the run goes; step() returning false stops it (Esc): the thumbnails made so far stay.
class Progress {
 public:
  virtual ~Progress() = default;
  virtual bool step(int done, int total) = 0;
  // Another run holds the store: called with "Waiting for another run on pics/..." when the
  // wait starts and about ten times a second while it lasts; false gives the run up.
  virtual bool waiting(const std::string& notice) {
    (void)notice;
    return true;
  }
};

struct Outcome {
  std::vector<Box> boxes;                        // as asked for
  std::vector<std::vector<Thumbnail>> byBox;     // for each box, one for each picture, in order
  int made = 0, current = 0, kept = 0, tooLarge = 0, retry = 0;
  std::string firstRetry{};  // the reason of the first picture to retry
  bool stopped = false;      // Esc, or a wait given up: no page is to be made
  std::string failure{};     // a store that could not be used, a write that failed: no page
  bool ok() const { return !stopped && failure.empty(); }
  // The thumbnails of the first box: the one a page of one size shows.
  const std::vector<Thumbnail>& thumbnails() const;
};

// Makes the thumbnails of `pictures` (names as listed) in `pictureFolder` (PATH, "" for the
// current folder) for each of `boxes`, in one pool run, holding the store's lock throughout.
// Only the thumbnails of these boxes are made or updated; a thumbnail of any box is removed
// when its picture is gone or has changed, never because these pictures do not include it.
// Fails, touching nothing, when the store is a link or not a folder. `ahead`, when given, holds
// looks at the folder's pictures started before the listing was made (FolderLooks::byMask, byListing);
// the run takes them unless it had to wait for the store, and looks for itself otherwise.
Outcome makeThumbnails(const std::string& pictureFolder, const std::vector<std::string>& pictures,
                       const std::vector<Box>& boxes, Progress& progress, FolderLooks* ahead = nullptr);

// What a run of makeThumbnails would make and remove, found out without making or removing
// anything (a dry run).
struct Plan {
  int toMake = 0;    // thumbnails it would make: missing, or of a picture that changed
  int toRemove = 0;  // thumbnail files it would remove (of any box): of pictures changed or
                     // gone that it does not make again, and those an older manifest named
  std::string failure{};  // a store that cannot be looked at (a link, not a folder)
};

// Plans runs one after another as makeThumbnails would make them, and makes none. Each plan
// sees the store as the runs planned before it would leave it (their thumbnails made, what
// they remove gone), so the plans of the schemes over one folder add up to what their runs
// would do. A thumbnail made again is counted as made, not removed: the worker writes it over
// the old one (only when its type changes, PNG for JPEG, does the old file go as well).
//
// A plan reads the manifest and the box folders without the store's lock: taking it would
// make the lock file in a store that has none, and would keep a dry run waiting behind a
// long run for an answer out of date as soon as that run goes on. Every file a run writes is
// renamed into place whole, so what a plan reads is what the last run to finish left. Nothing
// is created: a folder without a store plans every thumbnail.
class Planner {
 public:
  Planner();
  ~Planner();
  Planner(const Planner&) = delete;
  Planner& operator=(const Planner&) = delete;
  Plan plan(const std::string& pictureFolder, const std::vector<std::string>& pictures, const std::vector<Box>& boxes);

 private:
  struct Stores;  // what the runs planned so far would leave, for each store
  std::unique_ptr<Stores> stores_;
};

// "240 thumbnails: 12 made, 225 current, 2 kept as they are, 1 to retry: the thumbnailer
// ended on it (signal 9)"; pictures too large to read are counted apart from the rest kept.
std::string summary(const Outcome& outcome);

// What pruning a store removes (or, on a dry run, would remove).
struct Pruned {
  int boxes = 0;            // box folders no scheme takes any more
  int thumbnails = 0;       // files removed: those of those boxes and those of pictures gone
  std::int64_t bytes = 0;
  std::string failure{};
};

// Removes from the store of `pictureFolder` every box not among `keep`, and the thumbnails of
// pictures no longer in the folder; with `dryRun` only counts them. Only files the manifest
// names (and stale temporaries of ours) are removed, under the store's lock.
Pruned pruneStore(const std::string& pictureFolder, const std::vector<Box>& keep, bool dryRun, Progress& progress);

}  // namespace thumbs
