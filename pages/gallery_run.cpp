/*
 * Makes a scheme's gallery in one pass: refuse what cannot be made, trim the listed names, make
 * the thumbnails, write the pages, then word the summary. One vector of trimmed names feeds both
 * the thumbnail store and the writer, and a picture and its thumbnails are matched by position in
 * it alone. The results gather in a single GalleryRunOutcome, and an early exit returns it as
 * filled so far, with no summary.
 */
#include "pages/gallery_run.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "pages/page_format.h"
#include "pages/thumbnail_page.h"
#include "runtime/errors.h"
#include "runtime/posix_io.h"

namespace pages {

namespace {

// The names the gallery shows, in listing order, each without its trailing blanks as the 3.2
// page takes them; a name that is all blanks shows nothing and is left out.
std::vector<std::string> namesOf(const rt::Listing& listing) {
  std::vector<std::string> names;
  names.reserve(listing.size());
  for (std::size_t i = 0; i < listing.size(); ++i) {
    std::string_view name = listing[i];
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    if (!name.empty()) names.emplace_back(name);
  }
  return names;
}

// A thumbnail of the store as the page takes it: its file relative to the page's folder.
gallery::Thumbnail shownThumbnail(const std::string& pictureFolder, const thumbs::Thumbnail& t) {
  // An empty file name means there is no thumbnail, so it has to stay empty: joined to the folder
  // it could pass for a real file.
  if (t.file.empty()) return {};
  return {.file = rt::joinPath(pictureFolder, t.file), .width = t.width, .height = t.height};
}

// The names must be the very vector the thumbnails were made from, since byBox[b][i] belongs to
// names[i]. Box 0 is the 1x size and box 1 the 2x, the order galleryBoxesOf gives; the size checks
// cover a run that made no boxes, whose pictures then go without thumbnails.
std::vector<gallery::Picture> picturesOf(const std::string& pictureFolder, const std::vector<std::string>& names,
                                         const thumbs::Outcome& made) {
  std::vector<gallery::Picture> pictures(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    pictures[i].name = names[i];
    if (made.byBox.size() >= 1) pictures[i].one = shownThumbnail(pictureFolder, made.byBox[0][i]);
    if (made.byBox.size() >= 2) pictures[i].two = shownThumbnail(pictureFolder, made.byBox[1][i]);
  }
  return pictures;
}

// Only exactly 1 takes the singular, so 0 reads "0 pages".
std::string counted(std::int64_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

// Reads run.page.pictures and run.page.listed, so both must be set before the call.
std::vector<std::string> summaryOf(const SchemeRecord& scheme, const GalleryRunOutcome& run) {
  const thumbs::Outcome& t = run.thumbnails;
  const thumbs::Box box = boxOf(scheme, 1);
  std::string first = scheme.FILENAME.clip() + ": " + counted(run.gallery.pagesWritten, "page", "pages") + ", " +
                      std::to_string(run.page.pictures) + " of " +
                      counted(run.page.listed, "picture", "pictures") + "; ";
  if (box.makesNothing())
    first += "no thumbnails for a box of 0 by 0";
  else
    first += counted(t.made, "thumbnail", "thumbnails") + " made, " + std::to_string(t.current) + " current";
  std::vector<std::string> lines{first};
  for (const gallery::ContrastWarning& w : run.gallery.contrastWarnings) lines.push_back(w.text());
  for (const std::string& left : run.gallery.leftOut) lines.push_back(left);
  std::vector<std::string> notMade;
  if (t.kept > 0) notMade.push_back(std::to_string(t.kept) + " kept as they are");
  if (t.tooLarge > 0) notMade.push_back(std::to_string(t.tooLarge) + " too large to read");
  // Goes last because the reason text follows it: 2 kept and 1 to retry give "2 kept as they are,
  // 1 to retry: " and then that reason.
  if (t.retry > 0) notMade.push_back(std::to_string(t.retry) + " to retry: " + t.firstRetry);
  if (!notMade.empty()) {
    std::string line = notMade.front();
    for (std::size_t i = 1; i < notMade.size(); ++i) line += ", " + notMade[i];
    lines.push_back(line);
  }
  return lines;
}

}  // namespace

std::vector<thumbs::Box> galleryBoxesOf(const SchemeRecord& scheme) {
  const thumbs::Box once = boxOf(scheme, 1);
  if (once.makesNothing()) return {};
  return {once, boxOf(scheme, 2)};
}

GalleryRunOutcome makeGalleryRun(const SchemeRecord& scheme, const rt::Listing& listing, thumbs::Progress& making,
                                 thumbs::FolderLooks* ahead) {
  GalleryRunOutcome out;
  const std::string page = scheme.FILENAME.clip();
  // Counts the listing before blank names are dropped, so the summary can show fewer pictures than
  // listed even when nothing failed.
  out.page.listed = static_cast<std::int64_t>(listing.size());
  // Moves the outcome out, so its result must be returned at once and the outcome not touched
  // again. The texts are taken by value: callers pass strings that live inside the outcome, and
  // these are copied before it is moved.
  auto failed = [&](PageFailure failure, std::string about, std::string cause) {
    out.page.failure = failure;
    out.page.about = std::move(about);
    out.page.cause = std::move(cause);
    return std::move(out);
  };
  // What Alt-C refuses before it writes a picture, in its words.
  if (!validPageName(page)) return failed(PageFailure::PageNotCreated, page, rt::errorTextFor(rt::err::kInvalidFilename));
  if (listing.empty()) {
    if (listing.folderMissing()) return failed(PageFailure::FolderMissing, listing.folder(), std::strerror(ENOENT));
    return failed(PageFailure::NoPictures, page, "no picture matches " + scheme.PATH.clip() + scheme.MASK.clip());
  }

  const std::string folder = pictureFolderOf(scheme);
  const std::vector<std::string> names = namesOf(listing);
  if (const std::vector<thumbs::Box> boxes = galleryBoxesOf(scheme); !boxes.empty()) {
    out.thumbnails = thumbs::makeThumbnails(folder, names, boxes, making, ahead);
    // A stop is not recorded as a page failure; callers learn of it through stopped(), which also
    // makes ok() false.
    if (out.stopped()) return out;
    if (!out.thumbnails.failure.empty()) return failed(PageFailure::ThumbnailsFailed, page, out.thumbnails.failure);
  }

  const std::vector<gallery::Picture> pictures = picturesOf(folder, names, out.thumbnails);
  out.gallery = gallery::writeGallery(scheme, pictures, std::string());
  // Set before the failure check, so a run that fails partway still reports the pictures on the
  // pages already in place.
  out.page.pictures = static_cast<std::int32_t>(out.gallery.picturesShown);
  if (!out.gallery.ok()) {
    const gallery::Failure& first = out.gallery.failures.front();
    return failed(PageFailure::GalleryFailed, first.file.empty() ? page : first.file, first.text());
  }
  out.summary = summaryOf(scheme, out);
  return out;
}

}  // namespace pages
