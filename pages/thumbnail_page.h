// The page of thumbnails: the pictures' thumbnails made first, then the page as CREATE_HTML
// makes it, with each picture showing its thumbnail and linking to the picture itself.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "data/records.h"
#include "pages/page_format.h"
#include "runtime/interpreter.h"
#include "thumbs/looks.h"
#include "thumbs/thumbnails.h"

namespace pages {

struct ThumbnailPageOutcome {
  PageOutcome page;            // ThumbnailsFailed carries the engine's own words as its cause
  thumbs::Outcome thumbnails;  // how the thumbnails went, as far as they were made
  bool stopped() const { return thumbnails.stopped; }
  bool ok() const { return page.ok() && !stopped(); }
};

// The folder a scheme's pictures are in, as the engine takes it: PATH with the listing's
// backslashes as separators ("" for the current folder).
std::string pictureFolderOf(const SchemeRecord& scheme);

// Starts listing the scheme's pictures and looking at them in the background
// (thumbs::FolderLooks::byListing), for a run of its thumbnails: the listing the looks read is
// the one listPictures writes, and the looks are made while it is written. `threads` as
// FolderLooks::byListing takes it.
std::unique_ptr<thumbs::FolderLooks> lookAhead(const SchemeRecord& scheme, int threads = 0);

// The scheme's box, WIDTH by HEIGHT, at `times` its size (1 or 2); a side of 0 stays unbounded.
thumbs::Box boxOf(const SchemeRecord& scheme, int times);

// Every size of thumbnail that the pages of a scheme take from the store: twice its box (Alt-T's
// page, and the gallery's 2x) and the box itself (the gallery's 1x). A box of 0 by 0 takes none.
std::vector<thumbs::Box> thumbnailBoxesOf(const SchemeRecord& scheme);

// All that Alt-T does but the screen, once the listing is there (listPictures): the
// thumbnails of the pictures of `listing` the page will hold, told to `making` (which may stop
// them), then the page of `scheme`, told to `writing`, written beside FILENAME and renamed
// over it once whole. When the thumbnails are stopped or fail, or the page cannot be written,
// the old page stays as it was; the thumbnails made so far stay either way. `ahead`: looks at
// the pictures started before the listing (thumbs::makeThumbnails).
ThumbnailPageOutcome makeThumbnailPage(const SchemeRecord& scheme, const rt::Listing& listing,
                                       thumbs::Progress& making, PageProgress& writing,
                                       thumbs::FolderLooks* ahead = nullptr);

// What makeThumbnailPage would make and remove of the thumbnails, told by `planner` (which
// carries what the runs planned before it would leave); nothing is made or removed.
thumbs::Plan planThumbnailPage(const SchemeRecord& scheme, const rt::Listing& listing, thumbs::Planner& planner);

}  // namespace pages
