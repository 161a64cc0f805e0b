/*
 * Turns a PageOutcome into text. The failure's kind picks a row of one table, and that row's short
 * or full template is filled in from the outcome's about and cause. A kind with no row, such as
 * None, gives an empty string. The picture count is worded separately, from the outcome's numbers
 * alone and whatever its failure.
 */
#include "pages/page_outcome.h"

#include <string_view>

namespace pages {

namespace {

// What each failure says: on a screen (the message box, whose words the form has always
// shown) and in full (a command's standard error). "{about}" and "{cause}" stand for the
// outcome's; " ({cause})" goes when there is no cause, "{about}: " when there is nothing it
// is about (a blank FILENAME).
struct FailureTexts {
  PageFailure failure;
  std::string_view shown;
  std::string_view full;
};

constexpr FailureTexts kTexts[] = {
    {PageFailure::CreateNotAllowed, "Create Not Allowed", "Create Not Allowed"},
    {PageFailure::TooManyAcross, "Number Across must be 24 or less", "Number Across must be 24 or less"},
    {PageFailure::FolderUnreadable, "Cannot read folder: {cause}", "Cannot read folder {about}: {cause}"},
    {PageFailure::FolderMissing, "Trouble OPENING Temp file", "Cannot read folder {about}: {cause}"},
    {PageFailure::ListingUnwritten, "Cannot write {about}: {cause}", "Cannot write {about}: {cause}"},
    {PageFailure::PageNotCreated, "Trouble CREATING HTML file", "{about}: Trouble CREATING HTML file ({cause})"},
    {PageFailure::NoPictures, "Trouble OPENING Temp file", "{about}: Trouble OPENING Temp file ({cause})"},
    {PageFailure::PageNotWritten, "Trouble WRITING HTML file", "{about}: Trouble WRITING HTML file ({cause})"},
    {PageFailure::ThumbnailsFailed, "{cause}", "{about}: Trouble MAKING Thumbnails ({cause})"},
    {PageFailure::GalleryFailed, "{cause}", "{cause}"},
};

// Null for a kind with no row, so both callers test for it before filling. A new PageFailure needs
// its row in kTexts, or its texts come out empty.
const FailureTexts* textsOf(PageFailure failure) {
  for (const FailureTexts& t : kTexts)
    if (t.failure == failure) return &t;
  return nullptr;
}

// One pass from left to right. What the outcome puts in goes straight to `out` and is not scanned
// again, so a file name holding "{cause}" stays as it is.
std::string filled(std::string_view text, const PageOutcome& outcome) {
  constexpr std::string_view kAbout = "{about}", kCause = "{cause}", kCauseAfter = " ({cause})",
                             kAboutBefore = "{about}: ";
  std::string out;
  while (!text.empty()) {
    // The patterns with punctuation come before the bare ones, so an empty value takes its colon
    // or brackets along: with no about and the cause "disk full", "{about}: Trouble WRITING HTML
    // file ({cause})" becomes "Trouble WRITING HTML file (disk full)".
    if (text.starts_with(kCauseAfter) && outcome.cause.empty()) {
      text.remove_prefix(kCauseAfter.size());
    } else if (text.starts_with(kAboutBefore) && outcome.about.empty()) {
      text.remove_prefix(kAboutBefore.size());
    } else if (text.starts_with(kAbout)) {
      out += outcome.about;
      text.remove_prefix(kAbout.size());
    } else if (text.starts_with(kCause)) {
      out += outcome.cause;
      text.remove_prefix(kCause.size());
    } else {
      out += text.front();
      text.remove_prefix(1);
    }
  }
  return out;
}

}  // namespace

std::string shownText(const PageOutcome& outcome) {
  const FailureTexts* t = textsOf(outcome.failure);
  return t ? filled(t->shown, outcome) : std::string();
}

std::string fullText(const PageOutcome& outcome) {
  const FailureTexts* t = textsOf(outcome.failure);
  return t ? filled(t->full, outcome) : std::string();
}

std::string pictureCount(const std::string& page, const PageOutcome& outcome) {
  const std::string shown = std::to_string(outcome.pictures);
  const std::int64_t listed = outcome.listed;
  const bool all = listed <= outcome.pictures;
  // The noun agrees with the last number shown: 1 of 38 gives "1 of 38 pictures", 0 of 1 gives "0
  // of 1 picture".
  return page + ": " + shown + (all ? "" : " of " + std::to_string(listed)) +
         ((all ? outcome.pictures : listed) == 1 ? " picture" : " pictures");
}

}  // namespace pages
