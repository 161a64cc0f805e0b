// CREATE_HTML: the picture-gallery page of the current scheme, made while the processing
// window shows each file; a refusal or failure is shown in the message box. CREATE_HTML,
// CREATE_THUMBNAILS and CREATE_GALLERY read the scheme from CRV and hand it on as a value.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/state.h"
#include "pages/create_html_page.h"
#include "pages/gallery_run.h"
#include "pages/page_text.h"
#include "pages/procedures.h"
#include "pages/thumbnail_page.h"
#include "runtime/keys.h"
#include "screen/screen.h"
#include "shell/runner.h"

namespace {

constexpr std::int64_t kDrawEveryMs = 33;  // about 30 frames a second at most
constexpr int kFilesPerClockRead = 64;     // reading the clock costs about as much as a file
constexpr std::size_t kShownWidth = 45;    // the processing window's file field
constexpr std::string_view kFileField = "file";

// The band across the middle of the screen that shows how the making of a page goes: its
// frame and title, then the window's own display strings and texts.
scr::ScreenDef bandWindow(std::string title, std::vector<scr::Element> more) {
  scr::ScreenDef def{.size = scr::Size{6, 80},
                     .at = scr::Pos{10, 1},
                     .colour = 0x2F,
                     .help = "",
                     .elements = {scr::Box{{1, 1}, {6, 80}, scr::Line::Double}, scr::Text{{3, 6}, std::move(title)}}};
  for (scr::Element& e : more) def.elements.push_back(std::move(e));
  return def;
}

const scr::ScreenDef& processingWindow() {
  static const scr::ScreenDef def = bandWindow(
      "I am Processing :",
      {scr::Display{.at = {3, 24}, .width = static_cast<int>(kShownWidth), .colour = 0x0F, .name = kFileField}});
  return def;
}

// The processing window, open from the start of the page to the end of this object. Its file
// field shows PATH and the name for every file; the terminal is drawn at most about 30 times
// a second, so a large directory is not held up by it. PATH is put in once, then only the
// name part is written again.
class ProcessingWindow : public pages::PageProgress {
 public:
  explicit ProcessingWindow(const SchemeRecord& scheme) : shownPath_(scheme.PATH.clip()) {}

  void started() override {
    window_.emplace(processingWindow());
    scr::refresh();
  }

  void picture(std::string_view name, bool plain) override {
    if (!plain) {
      screenName_.clear();
      pages::text::appendForScreen(screenName_, name);
      name = screenName_;
    }
    const std::size_t at = std::min(shownPath_.size(), kShownWidth);
    if (!pathShown_) {
      std::string field = shownPath_.substr(0, at);
      field.resize(kShownWidth, ' ');
      window_->setDisplay(kFileField, field);
      fileField_ = window_->displayWriter(kFileField);
      pathShown_ = true;
    }
    // Only the cells of this name change, and those of the previous one beyond it.
    static constexpr std::string_view kBlanks("                                             ", kShownWidth);
    const std::size_t n = std::min(name.size(), kShownWidth - at);
    fileField_.write(at, name.substr(0, n));
    if (shownLength_ > n) fileField_.write(at + n, kBlanks.substr(0, shownLength_ - n));
    shownLength_ = n;
    pendingDraw_ = true;
    if (drawnOnce_ && ++sinceClock_ < kFilesPerClockRead) return;
    sinceClock_ = 0;
    const std::int64_t now = scr::clockMs();
    if (!drawnOnce_ || now - lastDraw_ >= kDrawEveryMs) {
      scr::refresh();
      lastDraw_ = now;
      drawnOnce_ = true;
      pendingDraw_ = false;
    }
  }

  void finished() override {
    if (pendingDraw_) scr::refresh();  // the last file is always drawn
  }

 private:
  std::optional<scr::OpenScreen> window_;
  const std::string shownPath_;
  scr::DisplayWriter fileField_;  // the file field once PATH is in it
  std::string screenName_;        // a name that is not plain, in code page 437
  bool pathShown_ = false;
  std::size_t shownLength_ = 0;  // cells of the file field the last name took after PATH
  std::int64_t lastDraw_ = 0;
  bool drawnOnce_ = false;
  bool pendingDraw_ = false;
  int sinceClock_ = 0;
};

constexpr int kBarWidth = 45;
constexpr std::string_view kCount = "count", kBar = "bar";
constexpr char kBarDone = '\xDB', kBarToDo = '\xB0';  // code page 437 full block and light shade

// The thumbnails window, where the processing window comes after it: "n of N" and a bar.
const scr::ScreenDef& thumbnailsWindow() {
  static const scr::ScreenDef def = bandWindow(
      "Making Thumbnails",
      {scr::Display{.at = {3, 24}, .width = static_cast<int>(kShownWidth), .colour = 0x0F, .name = kCount},
       scr::Display{.at = {4, 24}, .width = kBarWidth, .colour = 0x0F, .name = kBar},
       scr::Text{{5, 6}, "Esc To Stop"}});
  return def;
}

// "n of N" and its bar, drawn at most about 30 times a second and always for the last one;
// every key typed meanwhile is taken, and Esc stops the run.
class ThumbnailsWindow : public thumbs::Progress {
 public:
  bool step(int done, int total) override {
    draw(done, total);
    bool goOn = true;
    while (const int waiting = scr::keyboard()) {
      scr::ask();
      if (waiting == key::kEsc) goOn = false;
    }
    return goOn;
  }

  // Another run holds the folder's thumbnails: its notice where the count goes, Esc gives up.
  bool waiting(const std::string& notice) override {
    if (!window_) window_.emplace(thumbnailsWindow());
    window_->setDisplay(kCount, notice.substr(0, kShownWidth));
    scr::refresh();
    drawnOnce_ = false;
    bool goOn = true;
    while (const int waiting = scr::keyboard()) {
      scr::ask();
      if (waiting == key::kEsc) goOn = false;
    }
    return goOn;
  }

 private:
  void draw(int done, int total) {
    if (!window_) window_.emplace(thumbnailsWindow());
    const std::int64_t now = scr::clockMs();
    if (drawnOnce_ && done < total && now - lastDraw_ < kDrawEveryMs) return;
    window_->setDisplay(kCount, std::to_string(done) + " of " + std::to_string(total));
    const int filled = total > 0 ? static_cast<int>(std::int64_t{kBarWidth} * done / total) : kBarWidth;
    window_->setDisplay(kBar, std::string(static_cast<std::size_t>(filled), kBarDone) +
                               std::string(static_cast<std::size_t>(kBarWidth - filled), kBarToDo));
    scr::refresh();
    lastDraw_ = now;
    drawnOnce_ = true;
  }

  std::optional<scr::OpenScreen> window_;
  std::int64_t lastDraw_ = 0;
  bool drawnOnce_ = false;
};

// The failure of an outcome in the message box, while the window is still up; the thumbnails'
// and the gallery writer's own words take the wide one.
void showFailure(const pages::PageOutcome& outcome) {
  if (outcome.ok()) return;
  if (outcome.failure == pages::PageFailure::ThumbnailsFailed || outcome.failure == pages::PageFailure::GalleryFailed)
    MSG_BOX_WIDE(pages::shownText(outcome));
  else
    MSG_BOX(pages::shownText(outcome));
}

// What the page generator blanks as it starts, once the listing is there.
void blankWorkingVariables() {
  ACTION_MESSAGE = "";
  RUN_COMMAND = "";
}

}  // namespace

namespace pages {

namespace {

// What keeps a scheme from being listed at all; ok() when nothing does.
PageOutcome refusal(const SchemeRecord& scheme) {
  PageOutcome outcome;
  if (scheme.SWITCH.clip() == "NoCreate") outcome.failure = PageFailure::CreateNotAllowed;
  else if (scheme.ACROSS > kMostAcross) outcome.failure = PageFailure::TooManyAcross;
  return outcome;
}

// The listing's failure as the page's: a folder it could not read, or its file not written.
PageOutcome listingFailure(const rt::ListingResult& result, const std::string& outputFile) {
  using Failed = rt::ListingResult::Failed;
  if (result.failed == Failed::Folder)
    return {.failure = PageFailure::FolderUnreadable, .about = result.folder, .cause = std::strerror(result.error)};
  if (result.failed == Failed::Output)
    return {.failure = PageFailure::ListingUnwritten, .about = outputFile, .cause = std::strerror(result.error)};
  return {};
}

void counted(Listed& listed) {
  if (!listed.outcome.ok()) listed.names = rt::Listing();
  listed.outcome.listed = static_cast<std::int64_t>(listed.names.size());
}

}  // namespace

Listed listPictures(const SchemeRecord& scheme, const rt::Listing* readAhead) {
  Listed listed;
  listed.outcome = refusal(scheme);
  if (!listed.outcome.ok()) return listed;
  // A listing that failed leaves CIN.TXT as an earlier run wrote it, and no names.
  const shell::Command listing = shell::listingCommand(scheme.PATH.clip() + scheme.MASK.clip());
  if (readAhead != nullptr) {
    listed.names = *readAhead;
    if (const int error = rt::writeListing(listed.names, listing.outputFile); error != 0)
      listed.outcome = {
          .failure = PageFailure::ListingUnwritten, .about = listing.outputFile, .cause = std::strerror(error)};
  } else {
    const shell::RunResult run = shell::runResident(listing, &listed.names);
    listed.outcome = listingFailure(run.listing, listing.outputFile);
  }
  counted(listed);
  return listed;
}

Listed listPicturesUnwritten(const SchemeRecord& scheme) {
  Listed listed;
  listed.outcome = refusal(scheme);
  if (!listed.outcome.ok()) return listed;
  // The same listing as the command's, its names handed back and written nowhere.
  listed.outcome = listingFailure(rt::listDirectory(scheme.PATH.clip() + scheme.MASK.clip(), "", &listed.names), "");
  counted(listed);
  return listed;
}

void writePageOnScreen(const SchemeRecord& scheme, const rt::Listing& listing) {
  ProcessingWindow window(scheme);
  showFailure(makePage(scheme, listing, window, scheme.FILENAME.clip()));
}

}  // namespace pages

void CREATE_HTML() {
  const SchemeRecord& scheme = CRV;
  const pages::Listed listed = pages::listPictures(scheme);
  if (!listed.outcome.ok()) {
    showFailure(listed.outcome);
    return;
  }
  blankWorkingVariables();
  pages::writePageOnScreen(scheme, listed.names);
}

// The page is made in the processing window, opened over the thumbnails window; a run the
// user stopped says nothing, and one that made its page ends with how many pictures it holds
// and how the thumbnails went.
void CREATE_THUMBNAILS() {
  const SchemeRecord& scheme = CRV;
  const pages::Listed listed = pages::listPictures(scheme);
  if (!listed.outcome.ok()) {
    showFailure(listed.outcome);
    return;
  }
  blankWorkingVariables();
  ThumbnailsWindow making;
  ProcessingWindow writing(scheme);
  const pages::ThumbnailPageOutcome outcome = pages::makeThumbnailPage(scheme, listed.names, making, writing);
  if (outcome.stopped()) return;
  if (!outcome.page.ok())
    showFailure(outcome.page);
  else
    MSG_BOX_WIDE(pages::pictureCount(scheme.FILENAME.clip(), outcome.page), thumbs::summary(outcome.thumbnails));
}

// The modern gallery: the thumbnails in the window Alt-T shows them in, then the pages, written
// with nothing on the screen; a run the user stopped says nothing, and one that made its pages
// ends with their summary in the box Alt-T's ends in.
void CREATE_GALLERY() {
  const SchemeRecord& scheme = CRV;
  const pages::Listed listed = pages::listPictures(scheme);
  if (!listed.outcome.ok()) {
    showFailure(listed.outcome);
    return;
  }
  blankWorkingVariables();
  ThumbnailsWindow making;
  const pages::GalleryRunOutcome outcome = pages::makeGalleryRun(scheme, listed.names, making);
  if (outcome.stopped()) return;
  if (!outcome.page.ok())
    showFailure(outcome.page);
  else
    MSG_BOX_WIDE(outcome.summary);
}
