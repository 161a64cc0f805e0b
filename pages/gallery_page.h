// The gallery page: the scheme's pictures as numbered HTML5 pages, each a grid of figures
// showing the pictures' thumbnails (1x and 2x) and linking to the pictures themselves, with
// the scheme's colours and table settings as one style sheet in the head.
//
// A pure writer: it reads the scheme value and the pictures it is given and nothing else (no
// record buffer, no listing, no store), and writes only the pages into the folder it is given.
// Every page is written beside its name and renamed over it once whole.
//
// What the pages hold:
// - FILENAME first, then its stem with -2, -3, ... and its extension (GALLERY-2.HTM), each with
//   ACROSS x DOWN pictures (an ACROSS or DOWN below 1: no limit on that side, so one page);
//   a navigation of previous, numbered pages and next when there is more than one page.
// - Each picture's link and, without thumbnails, its image go to PATH + its name, PATH as the
//   3.2 page takes it: relative to the page's folder, a backslash read as '/'. URL is not used:
//   the pages refer to nothing outside their folder, and a PATH that leaves it (an absolute one,
//   a ".." step) is refused.
// - A picture with a 1x thumbnail shows it with its real size as width and height, and the 2x
//   one (when there is one) in srcset. A picture without thumbnails shows its original, whose
//   size the writer does not know: it gets no width and height, and the style fits it into the
//   scheme's WIDTH x HEIGHT box with its proportions kept (object-fit), or into the cell's width
//   when the scheme has no box.
// - Names are shown whole, as UTF-8; each byte that is not part of well-formed UTF-8 shows as
//   U+FFFD, a control byte as its code page 437 glyph. Scheme texts are code page 437.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/records.h"

namespace pages::gallery {

// A thumbnail the store holds for a picture.
struct Thumbnail {
  std::string file;  // relative to the page's folder, as bytes; "" when there is none
  int width = 0;     // its real size, in pixels
  int height = 0;
};

struct Picture {
  std::string name;  // as listed: the file's name in PATH, its raw bytes
  Thumbnail one;     // the 1x thumbnail
  Thumbnail two;     // the 2x thumbnail, shown on screens of two device pixels to a CSS pixel
};

enum class FailureKind {
  kBadPageName,        // FILENAME is not a plain file name the pages can take
  kPathOutsideFolder,  // PATH is absolute or climbs out of the page's folder
  kFolderUnusable,     // the folder could not be opened or read
  kCreateFailed,       // a page's temporary file could not be made
  kWriteFailed,        // a page could not be written whole (a full disk, ...)
  kReplaceFailed,      // a written page could not be renamed over its name
  kRemoveFailed,       // a page of an earlier run, beyond the last one, could not be removed
};

// The message for a kind of failure, as a screen or a command shows it.
std::string_view failureText(FailureKind kind);

struct Failure {
  FailureKind kind;
  std::string file;    // the page it is about, "" when none
  std::string reason;  // the system's words, "" when it has none
  // "Trouble WRITING Gallery page GALLERY-2.HTM: No space left on device"
  std::string text() const;
};

// A pair of the scheme's colours that does not reach WCAG's 4.5:1.
struct ContrastWarning {
  std::string foreground;  // "TEXT", "LINK", "VLINK", "ALINK"
  std::string background;  // "BGCOLOR", "TBGCOLOR"
  double ratio = 0;
  // "TEXT on BGCOLOR: contrast 2.1:1"
  std::string text() const;
};

struct Outcome {
  int pagesWritten = 0;              // pages renamed into place
  std::int64_t picturesShown = 0;    // pictures on them
  std::vector<std::string> pages;    // their names, first page first
  int stalePagesRemoved = 0;         // Corvik's own pages of an earlier run beyond the last
  std::vector<Failure> failures;     // the first stops the writing, except kRemoveFailed
  std::vector<ContrastWarning> contrastWarnings;
  std::vector<std::string> leftOut;  // scheme settings the style leaves out, and why
  bool ok() const { return failures.empty(); }
};

// The name of page `number` (1 up) of a gallery whose first page is `firstPage`.
std::string pageName(std::string_view firstPage, int number);

// Writes the gallery of `pictures` (in order; names that are empty or all blanks are left out)
// into the folder `folderFd` (used, never closed), then removes the pages beyond the new last
// one that an earlier run of Corvik wrote. A failure stops the writing: the pages renamed into
// place before it stay, the one being written is removed, the old ones after it stay as they were.
Outcome writeGallery(const SchemeRecord& scheme, std::span<const Picture> pictures, int folderFd);
// The same into the folder at `folder`.
Outcome writeGallery(const SchemeRecord& scheme, std::span<const Picture> pictures, const std::string& folder);

}  // namespace pages::gallery
