// What making a page came to: a kind of failure, what it is about and its cause, kept whole;
// the words for each kind are in one table, and a screen or a command draws them at its edge.
#pragma once

#include <cstdint>
#include <string>

namespace pages {

enum class PageFailure : std::uint8_t {
  None,
  CreateNotAllowed,  // SWITCH is NoCreate: nothing is listed or made
  TooManyAcross,     // ACROSS above 24: nothing is listed or made
  FolderUnreadable,  // the listing could not read the picture folder
  FolderMissing,     // the picture folder is not there: the listing is empty
  ListingUnwritten,  // the listing's file could not be written
  PageNotCreated,    // FILENAME is no name a page can have, or the file cannot be made
  NoPictures,        // the listing holds nothing: the page file is left empty
  PageNotWritten,    // a write of the page failed
  ThumbnailsFailed,  // the thumbnails could not be made: no page
  GalleryFailed,     // the gallery's writer refused or failed: its own words are the cause
};

struct PageOutcome {
  PageFailure failure = PageFailure::None;
  std::string about{};        // the folder or file the failure is about: "pics/", "CIN.TXT", FILENAME
  std::string cause{};        // why, whole, as the system or the service said it
  std::int32_t pictures = 0;  // the picture cells written
  std::int64_t listed = 0;    // the names the listing held
  bool ok() const { return failure == PageFailure::None; }
};

// The failure as a screen shows it (the create-and-view form's message box): "" when there is
// none. Not cut: the box cuts what it cannot show.
std::string shownText(const PageOutcome& outcome);
// The failure in full, for standard error: what it is about and its whole cause.
std::string fullText(const PageOutcome& outcome);

// "GALLERY.HTM: 20 of 38 pictures" (the page, the pictures on it, the pictures listed), or
// "GALLERY.HTM: 38 pictures" when the page holds every one.
std::string pictureCount(const std::string& page, const PageOutcome& outcome);

}  // namespace pages
