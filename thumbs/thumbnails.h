// Thumbnails of a scheme's pictures: made by a pool of worker processes, kept in a folder of
// Corvik's own inside the picture folder, remade only when a picture or the box changed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace thumbs {

// The folder of Corvik's own inside the picture folder: it holds nothing but thumbnails and
// the manifest, and the listing for a page never takes it as a picture.
inline constexpr std::string_view kFolder = "CRVTHUMB";

// The box a picture is shown in on the page (WIDTH by HEIGHT); thumbnails are made at twice
// its size for sharp screens, never larger than the picture.
struct Box {
  int width = 0;
  int height = 0;
};

enum class State {
  Made,     // made (or remade) in this run
  Current,  // already there and made from this picture and this box
  Kept,     // not a picture, or a damaged one: the page keeps the original
};

struct Thumbnail {
  std::string picture;  // the name as listed, relative to the picture folder
  State state = State::Kept;
  std::string file;     // relative to the picture folder ("CRVTHUMB/x.jpg.jpg"); empty when Kept
};

// Told how the run goes; step() returning false stops it (Esc): the thumbnails made so far stay.
class Progress {
 public:
  virtual ~Progress() = default;
  virtual bool step(int done, int total) = 0;
};

struct Outcome {
  std::vector<Thumbnail> thumbnails;  // one for each picture asked for, in the same order
  int made = 0, current = 0, kept = 0;
  bool stopped = false;   // Esc: no page is to be made
  std::string failure{};  // a write that failed, a worker that could not start: no page
  bool ok() const { return !stopped && failure.empty(); }
};

// Makes the thumbnails of `pictures` (names as listed in CIN.TXT) in `pictureFolder` (PATH,
// "" for the current folder) for `box`, removes those of pictures no longer asked for, and
// writes the manifest.
Outcome makeThumbnails(const std::string& pictureFolder, const std::vector<std::string>& pictures, Box box,
                       Progress& progress);

// "240 thumbnails: 12 made, 226 current, 2 kept as they are"
std::string summary(const Outcome& outcome);

}  // namespace thumbs
