/*
 * The thumbnails come first because the page has to name their files; a run that is stopped or
 * fails returns before any page is begun. Planning and making derive the folder, the names and the
 * doubled box in the same way, so a plan speaks of the same thumbnails a run would ask for. The
 * new page is written to a file beside the old one, and keep puts it in place only after makePage
 * has succeeded.
 */
#include "pages/thumbnail_page.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pages/page_beside.h"

namespace pages {

namespace {

// A thumbnail's side is at most 100000 pixels, twice this.
constexpr int kLargestBoxSide = 50000;

// Alt-T's thumbnails are made at twice the box, for sharp screens.
thumbs::Box twiceTheBox(const SchemeRecord& scheme) { return boxOf(scheme, 2); }

// A thumbnail without a file is left out, so the result can hold fewer entries than were reserved.
ShownImages shownImages(const thumbs::Outcome& made) {
  ShownImages images;
  images.reserve(made.thumbnails().size());
  for (const thumbs::Thumbnail& t : made.thumbnails())
    if (!t.file.empty()) images.add(t.picture, t.file);
  return images;
}

}  // namespace

std::string pictureFolderOf(const SchemeRecord& scheme) {
  std::string path = scheme.PATH.clip();
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

std::unique_ptr<thumbs::FolderLooks> lookAhead(const SchemeRecord& scheme, int threads) {
  return thumbs::FolderLooks::byListing(pictureFolderOf(scheme), scheme.PATH.clip() + scheme.MASK.clip(), threads);
}

thumbs::Box boxOf(const SchemeRecord& scheme, int times) {
  // Each side is clamped before it is multiplied: a negative WIDTH counts as 0, and no side
  // exceeds 100000 at twice the size.
  return {.width = times * std::clamp<int>(scheme.WIDTH, 0, kLargestBoxSide),
          .height = times * std::clamp<int>(scheme.HEIGHT, 0, kLargestBoxSide)};
}

std::vector<thumbs::Box> thumbnailBoxesOf(const SchemeRecord& scheme) {
  const thumbs::Box twice = twiceTheBox(scheme);
  if (twice.makesNothing()) return {};
  return {twice, boxOf(scheme, 1)};
}

thumbs::Plan planThumbnailPage(const SchemeRecord& scheme, const rt::Listing& listing, thumbs::Planner& planner) {
  return planner.plan(pictureFolderOf(scheme), namesOnThePage(scheme, listing), {twiceTheBox(scheme)});
}

ThumbnailPageOutcome makeThumbnailPage(const SchemeRecord& scheme, const rt::Listing& listing,
                                       thumbs::Progress& making, PageProgress& writing, thumbs::FolderLooks* ahead) {
  ThumbnailPageOutcome out;
  const std::string page = scheme.FILENAME.clip();
  const std::int64_t listed = static_cast<std::int64_t>(listing.size());

  out.thumbnails =
      thumbs::makeThumbnails(pictureFolderOf(scheme), namesOnThePage(scheme, listing), {twiceTheBox(scheme)}, making,
                             ahead);
  // A stop is tested before a failure, and it leaves the page outcome at its defaults.
  if (out.stopped()) return out;
  if (!out.thumbnails.failure.empty()) {
    out.page = PageOutcome{
        .failure = PageFailure::ThumbnailsFailed, .about = page, .cause = out.thumbnails.failure, .listed = listed};
    return out;
  }

  const ShownImages images = shownImages(out.thumbnails);
  PageBeside target(page);
  // A name the page cannot have is the page's own failure to report, below.
  if (!target.made() && validPageName(page)) {
    out.page = PageOutcome{
        .failure = PageFailure::PageNotCreated, .about = page, .cause = target.errorText(), .listed = listed};
    return out;
  }
  out.page = makePage(scheme, listing, writing, target.fresh(), &images);
  // An outcome that already failed keeps its own cause, since keep is then not called.
  if (out.page.ok() && !target.keep()) {
    out.page.failure = PageFailure::PageNotWritten;
    out.page.about = page;
    out.page.cause = target.errorText();
  }
  return out;
}

}  // namespace pages
