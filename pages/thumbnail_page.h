// The page of thumbnails: the pictures' thumbnails made first, then the page as CREATE_HTML
// makes it, with each picture showing its thumbnail and linking to the picture itself.
#pragma once

#include "pages/page_format.h"
#include "thumbs/thumbnails.h"

namespace pages {

struct ThumbnailPageOutcome {
  PageOutcome page;            // its failure as the message box says it
  thumbs::Outcome thumbnails;  // how the thumbnails went, as far as they were made
  bool stopped() const { return thumbnails.stopped; }
  bool ok() const { return page.ok() && !stopped(); }
};

// The failure of thumbnails that could not be made; the engine's own words are the reason.
inline constexpr const char* kThumbnailsFailed = "Trouble MAKING Thumbnails";

// All that Alt-T does but the screen: the refusals and the listing as for CREATE_HTML, the
// thumbnails of the pictures the page will hold, told to `making` (which may stop them), then
// the page, told to `writing`, written beside FILENAME and renamed over it once whole. When
// the thumbnails are stopped or fail, or the page cannot be written, the old page stays as it
// was; the thumbnails made so far stay either way.
ThumbnailPageOutcome makeThumbnailPage(thumbs::Progress& making, PageProgress& writing);

}  // namespace pages
