// The gallery page of a scheme: a head, a table of rows of pictures, each row of pictures
// followed by a row of their names when LINKS is not NO, and a foot. Made from values, the
// scheme and the listing, never from the program's shared state.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <unordered_map>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

#include "data/records.h"
#include "pages/page_outcome.h"
#include "runtime/interpreter.h"

namespace pages {

constexpr int kMostAcross = 24;  // pictures in a row: the slots of ROW_FILES

// Told how the making of a page goes, for a window that shows it; by default nothing.
class PageProgress {
 public:
  virtual ~PageProgress() = default;
  // Before the page file is made.
  virtual void started() {}
  // Each picture in listing order, its trailing blanks gone. `urlPlain`: every byte of the
  // name is one that a URL path carries as it is (so it is plain ASCII as well).
  virtual void picture(std::string_view name, bool urlPlain) {
    (void)name;
    (void)urlPlain;
  }
  // After the last picture, when the whole listing was read.
  virtual void finished() {}
};

// The image a picture's cell shows in place of the picture (its thumbnail), by the picture's
// name as listed; the file is relative to PATH. A picture not in it shows itself. The names
// are the caller's, kept while the page is written. Added in the page's order, each is found
// at once when the page comes to it.
class ShownImages {
 public:
  ShownImages() = default;
  ShownImages(std::initializer_list<std::pair<std::string_view, std::string_view>> images);
  void reserve(std::size_t count) { images_.reserve(count); }
  void add(std::string_view picture, std::string_view file) { images_.emplace_back(picture, file); }
  // The file `picture` shows, or nullptr when it shows itself.
  const std::string_view* find(std::string_view picture) const;

 private:
  std::vector<std::pair<std::string_view, std::string_view>> images_;
  mutable std::size_t next_ = 0;                                      // where the next name is looked for first
  mutable std::unordered_map<std::string_view, std::size_t> index_;  // made when a name comes out of order
};

// A name the page can have: a plain name in the current directory, of the characters a text
// file's name may hold.
bool validPageName(const std::string& name);

// Writes the page of `scheme` with the pictures of `listing`, in its order, into `file` (the
// page itself, FILENAME, or a file beside it) and closes it; FILENAME is checked either way.
// ACROSS and DOWN are taken as 0 to 24 and 0 up. Shows nothing: the failure comes back in the
// outcome (an empty listing leaves an empty file). With `images`, each picture's link still
// goes to the picture and its image is the one named there.
PageOutcome makePage(const SchemeRecord& scheme, const rt::Listing& listing, PageProgress& progress,
                     const std::string& file, const ShownImages* images = nullptr);

// The names of the pictures a page of `scheme` made from `listing` shows: the first ACROSS x
// DOWN of the listing, each without its trailing blanks; a blank name holds a cell but no
// picture, and is left out.
std::vector<std::string> namesOnThePage(const SchemeRecord& scheme, const rt::Listing& listing);

// The names of the pictures that `page`, the text of a page of `scheme` (made with or without
// thumbnails), shows, read back from its picture cells in order: each cell's link, past URL
// and PATH, decoded. What is not such a page shows none.
std::vector<std::string> picturesOnPage(const SchemeRecord& scheme, std::string_view page);

}  // namespace pages
