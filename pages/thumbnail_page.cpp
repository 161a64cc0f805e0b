#include "pages/thumbnail_page.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/state.h"
#include "pages/create_html_page.h"
#include "pages/page_beside.h"
#include "runtime/text_file.h"

namespace pages {

namespace {

// A thumbnail's side is at most 100000 pixels, twice this.
constexpr int kLargestBoxSide = 50000;

// The names of the pictures the page will hold, from "CIN.TXT" as it stands: the first
// ACROSS x DOWN lines, each without its trailing blanks; a blank line holds a cell but no
// picture. False, with the listing's error, when it could not be read; the page then says so.
bool namesOnThePage(std::vector<std::string>& names) {
  const std::int64_t capacity =
      std::int64_t{std::clamp<int>(CRV.ACROSS, 0, kMostAcross)} * std::int64_t{std::max<int>(CRV.DOWN, 0)};
  rt::TextFile listing;
  if (!listing.open("CIN.TXT") || !listing.set()) return false;
  std::string_view line;
  for (std::int64_t n = 0; n < capacity && !listing.eof(); ++n) {
    if (!listing.next(line)) return false;
    while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
    if (!line.empty()) names.emplace_back(line);
  }
  return true;
}


// Alt-T's thumbnails are made at twice the box, for sharp screens; a side of 0 stays unbounded.
thumbs::Box twiceTheBox(const SchemeRecord& scheme) {
  return {.width = 2 * std::clamp<int>(scheme.WIDTH, 0, kLargestBoxSide),
          .height = 2 * std::clamp<int>(scheme.HEIGHT, 0, kLargestBoxSide)};
}

ShownImages shownImages(const thumbs::Outcome& made) {
  ShownImages images;
  for (const thumbs::Thumbnail& t : made.thumbnails())
    if (!t.file.empty()) images.emplace(t.picture, t.file);
  return images;
}

}  // namespace

std::string pictureFolderOf(const SchemeRecord& scheme) {
  std::string path = scheme.PATH.clip();
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

std::vector<thumbs::Box> thumbnailBoxesOf(const SchemeRecord& scheme) {
  const thumbs::Box twice = twiceTheBox(scheme);
  if (twice.makesNothing()) return {};
  return {twice};
}

ThumbnailPageOutcome makeThumbnailPage(thumbs::Progress& making, PageProgress& writing) {
  ThumbnailPageOutcome out;
  if (out.page = listPictures(); !out.page.ok()) return out;

  std::vector<std::string> names;
  // A listing that cannot be read makes no thumbnails; the page below meets it and says why.
  if (namesOnThePage(names)) {
    out.thumbnails = thumbs::makeThumbnails(pictureFolderOf(CRV), names, {twiceTheBox(CRV)}, making);
    if (out.stopped()) return out;
    if (!out.thumbnails.failure.empty()) {
      out.page = PageOutcome{.failure = kThumbnailsFailed, .reason = out.thumbnails.failure};
      return out;
    }
  }

  const ShownImages images = shownImages(out.thumbnails);
  PageBeside target(CRV.FILENAME.clip());
  out.page = makePageFromListing(writing, target.fresh(), &images);
  if (out.page.ok() && !target.keep())
    out.page = PageOutcome{.failure = "Trouble WRITING HTML file", .reason = target.errorText(),
                           .pictures = out.page.pictures};
  return out;
}

}  // namespace pages
