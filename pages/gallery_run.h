// The modern gallery of a scheme, apart from the screen: the pictures' thumbnails in two sizes
// made in one run of the store, then the gallery's HTML5 pages (gallery_page.h) showing them.
// Alt-H (CREATE_GALLERY) and `corvik page --html5` both make it through makeGalleryRun, so the
// two write the same pages.
#pragma once

#include <string>
#include <vector>

#include "data/records.h"
#include "pages/gallery_page.h"
#include "pages/page_outcome.h"
#include "runtime/interpreter.h"
#include "thumbs/thumbnails.h"

namespace pages {

// The sizes the gallery shows: the box (1x) and twice it (2x); none for a box of 0 by 0.
std::vector<thumbs::Box> galleryBoxesOf(const SchemeRecord& scheme);

struct GalleryRunOutcome {
  PageOutcome page;            // a failure in Alt-C's words, or GalleryFailed in the writer's
  thumbs::Outcome thumbnails;  // how the thumbnails went, as far as they were made
  gallery::Outcome gallery;    // what the writer wrote; empty when it was not reached
  // When the pages were made: what the run came to, a line each. First the pages, the pictures
  // on them of those listed, and the thumbnails ("GALLERY.HTM: 3 pages, 52 of 52 pictures; 12
  // thumbnails made, 40 current"); then each contrast warning and each setting the style left
  // out, as the writer words them; last the thumbnails kept and to retry, if any, as
  // thumbs::summary words them ("2 kept as they are, 1 to retry: ...").
  std::vector<std::string> summary;
  bool stopped() const { return thumbnails.stopped; }
  bool ok() const { return page.ok() && !stopped(); }
};

// All that Alt-H does but the screen, once the listing is there (listPictures): the page name
// checked and an empty listing refused as Alt-C refuses them, then the thumbnails of every
// picture of `listing` in both sizes, told to `making` (which may stop them), then the pages,
// into the current folder. When the thumbnails are stopped or fail, nothing is written and the
// old pages stay; the thumbnails made so far stay either way. `ahead`: looks at the pictures
// started before the listing (thumbs::makeThumbnails).
GalleryRunOutcome makeGalleryRun(const SchemeRecord& scheme, const rt::Listing& listing, thumbs::Progress& making,
                                 thumbs::FolderLooks* ahead = nullptr);

}  // namespace pages
