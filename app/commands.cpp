// The page command: the page of one scheme or of every one (--all), with or without
// thumbnails, as Alt-C and Alt-T make it, or its modern gallery as Alt-H makes it; with
// --dry-run, what making them would do.
//
// It reads the scheme file and writes nothing to any record file. It opens the file as the
// interactive program does, which takes the file's lock; so a running Corvik keeps the
// command out, and the command keeps Corvik out while it runs.
#include "app/commands.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/command_support.h"
#include "app/record_text.h"
#include "data/state.h"
#include "pages/create_html_page.h"
#include "pages/gallery_run.h"
#include "pages/page_beside.h"
#include "pages/page_format.h"
#include "pages/page_plan.h"
#include "pages/thumbnail_page.h"
#include "thumbs/looks.h"
#include "thumbs/pool.h"

namespace cli {

namespace {

// The signal that asked a page command to end (SIGINT, SIGTERM, SIGHUP); 0 while none has. The
// run then stops at its next step, ends its workers, leaves the old page and exits 128 + it.
volatile sig_atomic_t endingSignal = 0;

void noteEndingSignal(int signal) { endingSignal = signal; }

// Without SA_RESTART, so that a wait of the run is cut short and the run sees the signal. A
// signal ignored when the command started (nohup, a background job) stays ignored.
void catchEndingSignals() {
  struct sigaction note {};
  note.sa_handler = noteEndingSignal;
  sigemptyset(&note.sa_mask);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction was {};
    if (::sigaction(signal, nullptr, &was) == 0 && was.sa_handler == SIG_IGN) continue;
    ::sigaction(signal, &note, nullptr);
  }
}

// The failure of a page as the command says it, in full; false.
bool pageFailed(const SchemeRecord& scheme, pages::PageOutcome outcome) {
  outcome.about = utf8Text(outcome.about);
  return fail(quoted(scheme.DESCRIPTION.clip()) + ": " + pages::fullText(outcome));
}

// The page of the scheme as Alt-C makes it, written beside FILENAME and renamed over it.
bool plainPage(const SchemeRecord& scheme, const rt::Listing& listing, pages::PageOutcome& outcome) {
  const std::string name = scheme.FILENAME.clip();
  pages::PageBeside target(name);
  pages::PageProgress unwatched;
  if (!target.made() && pages::validPageName(name))
    outcome = {.failure = pages::PageFailure::PageNotCreated, .about = name, .cause = target.errorText()};
  else
    outcome = pages::makePage(scheme, listing, unwatched, target.fresh());
  if (endingSignal != 0) return false;  // the fresh file goes with `target`
  if (outcome.ok() && !target.keep())
    outcome = {.failure = pages::PageFailure::PageNotWritten, .about = name, .cause = target.errorText()};
  return outcome.ok() || pageFailed(scheme, outcome);
}

// "n of N" and a bar on standard error, redrawn in place, while it is a terminal; nothing
// when it is not (a log).
class ProgressOnTerminal : public thumbs::Progress {
 public:
  ProgressOnTerminal() : shown_(::isatty(STDERR_FILENO) == 1) {}
  bool step(int done, int total) override {
    if (endingSignal != 0) return false;
    if (!shown_) return true;
    constexpr int kBar = 40;
    const int filled = total > 0 ? static_cast<int>(std::int64_t{kBar} * done / total) : kBar;
    std::fprintf(stderr, "\r%d of %d [%s%s]", done, total, std::string(static_cast<std::size_t>(filled), '#').c_str(),
                 std::string(static_cast<std::size_t>(kBar - filled), '.').c_str());
    std::fflush(stderr);
    drawn_ = true;
    return true;
  }
  // Said once on standard error, terminal or not: a cron line that waits says why in its log.
  bool waiting(const std::string& notice) override {
    if (endingSignal != 0) return false;
    if (!toldWaiting_) {
      if (drawn_) std::fputc('\n', stderr);
      std::fprintf(stderr, "corvik: %s\n", notice.c_str());
      drawn_ = false;
      toldWaiting_ = true;
    }
    return true;
  }
  // Ends the progress line, so that what follows starts a line of its own.
  ~ProgressOnTerminal() override {
    if (drawn_) std::fputc('\n', stderr);
  }

 private:
  const bool shown_;
  bool drawn_ = false;
  bool toldWaiting_ = false;
};

// The page of the scheme as Alt-T makes it; *summary says how the thumbnails went.
bool thumbnailPage(const SchemeRecord& scheme, const rt::Listing& listing, thumbs::FolderLooks* looks,
                   pages::PageOutcome& outcome, std::string* summary) {
  pages::ThumbnailPageOutcome made;
  {
    ProgressOnTerminal making;
    pages::PageProgress writing;
    made = pages::makeThumbnailPage(scheme, listing, making, writing, looks);
  }
  outcome = made.page;
  if (endingSignal != 0) return false;
  if (made.stopped()) return fail("stopped; the old page stays");
  if (!outcome.ok()) return pageFailed(scheme, outcome);
  *summary = thumbs::summary(made.thumbnails);
  return true;
}

// The forms of page the command makes over the same scheme, listing and thumbnail store. A
// form is one case in each of the two switches below: how its page is made, and what a dry
// run of it looks at.
enum class PageForm {
  Plain,       // Alt-C's page
  Thumbnails,  // Alt-T's: the thumbnails first, then the page showing them
  Gallery,     // Alt-H's: the thumbnails in two sizes, then the modern gallery's pages
};

PageForm formOf(const Invocation& invocation) {
  if (invocation.has(kHtml5)) return PageForm::Gallery;
  return invocation.has(kThumbnails) ? PageForm::Thumbnails : PageForm::Plain;
}

// The modern gallery of the scheme as Alt-H makes it; *summary gets the lines its box shows.
bool galleryPages(const SchemeRecord& scheme, const rt::Listing& listing, thumbs::FolderLooks* looks,
                  pages::PageOutcome& outcome, std::vector<std::string>* summary) {
  pages::GalleryRunOutcome made;
  {
    ProgressOnTerminal making;
    made = pages::makeGalleryRun(scheme, listing, making, looks);
  }
  outcome = made.page;
  if (endingSignal != 0) return false;
  if (made.stopped()) return fail("stopped; the old pages stay");
  if (!outcome.ok()) return pageFailed(scheme, outcome);
  *summary = std::move(made.summary);
  return true;
}

// Looking at the pictures (a stat of each one) is what a run of thumbnails that finds nothing
// changed spends its time on; so the looks at the pictures of the next few schemes are made
// in the background, each folder's on a few threads, while the schemes before them are
// listed and written. A few folders ahead are enough to keep the next one ready; more would
// take processors and memory from the command itself (measured on 15 processors: seven
// folders ahead on two threads each were slower than three; one folder of 2,000 pictures was
// looked at soonest on four threads, not two or eight). Two folders at least: the next one's
// looks then use the processors while this one's files are synced: on two processors ten
// schemes took a third less time than with each folder looked at in its turn. What a
// scheme's run takes was looked at after the command started, as a run of one scheme takes
// what it looked at as it started.
class LooksAhead {
 public:
  LooksAhead(const std::vector<SchemeRecord>& schemes, PageForm form) : schemes_(schemes) {
    if (form == PageForm::Plain) return;
    const int processors = thumbs::processorCount();
    const std::size_t ahead = std::clamp<std::size_t>(static_cast<std::size_t>(processors) / 4, 2, 3);
    window_ = std::clamp<std::size_t>(schemes.size(), 1, ahead);
    threads_ = std::clamp(processors / static_cast<int>(2 * window_), 1, 4);
    started_.resize(schemes.size());
  }
  // The looks for schemes[i], with those of the next schemes started.
  std::unique_ptr<thumbs::FolderLooks> take(std::size_t i) {
    if (started_.empty()) return nullptr;
    for (std::size_t next = i; next < std::min(started_.size(), i + window_); ++next)
      if (!started_[next] && next >= taken_) started_[next] = pages::lookAhead(schemes_[next], threads_);
    taken_ = i + 1;
    return std::move(started_[i]);
  }

 private:
  const std::vector<SchemeRecord>& schemes_;
  std::vector<std::unique_ptr<thumbs::FolderLooks>> started_;
  std::size_t window_ = 0, taken_ = 0;
  int threads_ = 0;
};

// The page of `scheme` in `form`, listed first; what the command prints of it in `lines`.
// False, with the failure named, when it was not made. `looks`: those of its pictures, for a
// form with thumbnails.
bool makePageIn(PageForm form, const SchemeRecord& scheme, std::unique_ptr<thumbs::FolderLooks> looks,
                std::string& lines) {
  // The looks have read the folder for the listing too, unless they could not.
  const pages::Listed listed = pages::listPictures(scheme, looks ? looks->listing() : nullptr);
  if (!listed.outcome.ok()) return pageFailed(scheme, listed.outcome);
  pages::PageOutcome outcome;
  switch (form) {
    case PageForm::Plain:
      if (!plainPage(scheme, listed.names, outcome)) return false;
      lines = utf8Text(pages::pictureCount(scheme.FILENAME.clip(), outcome));
      return true;
    case PageForm::Thumbnails: {
      std::string summary;
      if (!thumbnailPage(scheme, listed.names, looks.get(), outcome, &summary)) return false;
      lines = utf8Text(pages::pictureCount(scheme.FILENAME.clip(), outcome)) + "\n" + summary;
      return true;
    }
    case PageForm::Gallery: {
      std::vector<std::string> summary;
      if (!galleryPages(scheme, listed.names, looks.get(), outcome, &summary)) return false;
      for (const std::string& line : summary) lines += (lines.empty() ? "" : "\n") + utf8Text(line);
      return true;
    }
  }
  return false;
}

std::string counted(int n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// A dry run's line with what it would make and remove of the thumbnails ("; 3 thumbnails to
// make, 1 to remove"); false, with the failure named, when they cannot be planned.
bool withThumbnails(const SchemeRecord& scheme, const thumbs::Plan& thumbnails, std::string& line) {
  if (!thumbnails.failure.empty())
    return pageFailed(scheme, {.failure = pages::PageFailure::ThumbnailsFailed,
                               .about = scheme.FILENAME.clip(),
                               .cause = thumbnails.failure});
  line += "; " + counted(thumbnails.toMake, "thumbnail", "thumbnails") + " to make, " +
          std::to_string(thumbnails.toRemove) + " to remove";
  return true;
}

// "GALLERY.HTM: would write 20 of 38 pictures; 3 added, 1 removed, 2 changed".
std::string plannedPage(const SchemeRecord& scheme, const pages::PagePlan& plan) {
  const std::string name = scheme.FILENAME.clip();
  std::string line = pages::pictureCount(name, plan.outcome);
  line.insert(name.size() + 2, "would write ");
  if (!plan.pageThere) return utf8Text(line) + ", a new page";
  line += plan.onThePage ? "; on the page " : "; ";
  line += std::to_string(plan.added) + " added, " + std::to_string(plan.removed) + " removed, " +
          std::to_string(plan.changed) + " changed";
  return utf8Text(line);
}

// What a run of `form` would do for `scheme`, as one line, with nothing written; `planner`
// carries what the runs planned before would leave in the thumbnail stores. False, with the
// failure named, for a run that would fail before it wrote anything.
bool planPageIn(PageForm form, const SchemeRecord& scheme, thumbs::Planner& planner, std::string& line) {
  const pages::PagePlan plan = pages::planPage(scheme);
  if (!plan.outcome.ok()) return pageFailed(scheme, plan.outcome);
  line = plannedPage(scheme, plan);
  switch (form) {
    case PageForm::Plain: return true;
    case PageForm::Thumbnails: {
      return withThumbnails(scheme, pages::planThumbnailPage(scheme, plan.names, planner), line);
    }
    case PageForm::Gallery: {
      // Every picture listed goes on the gallery's pages, ACROSS x DOWN to a page (a side
      // below 1 without a limit), in both of the gallery's sizes.
      const std::int64_t listed = static_cast<std::int64_t>(plan.names.size());
      const std::int64_t perPage = std::int64_t{std::max<int>(scheme.ACROSS, 1)} * std::max<int>(scheme.DOWN, 1);
      const bool unlimited = scheme.ACROSS < 1 || scheme.DOWN < 1;
      const std::int64_t pageCount = unlimited || listed == 0 ? 1 : (listed + perPage - 1) / perPage;
      line = utf8Text(scheme.FILENAME.clip()) + ": would write " + counted(static_cast<int>(pageCount), "page", "pages") +
             ", " + std::to_string(listed) + " of " + std::to_string(listed) + " pictures";
      std::vector<std::string> names;
      for (std::size_t i = 0; i < plan.names.size(); ++i) names.emplace_back(plan.names[i]);
      return withThumbnails(
          scheme, planner.plan(pages::pictureFolderOf(scheme), names, pages::galleryBoxesOf(scheme)), line);
    }
  }
  return false;
}

// The pages of `schemes` in turn, each one's lines on standard output as it is made, a
// failure named and passed by. A signal ends the run where it is: no further scheme starts.
int pagesOf(const std::vector<SchemeRecord>& schemes, PageForm form, bool dryRun) {
  catchEndingSignals();
  thumbs::Planner planner;
  LooksAhead ahead(schemes, dryRun ? PageForm::Plain : form);
  bool allMade = true;
  for (std::size_t i = 0; i < schemes.size(); ++i) {
    if (endingSignal != 0) break;
    const SchemeRecord& scheme = schemes[i];
    std::string lines;
    const bool made = dryRun ? planPageIn(form, scheme, planner, lines) : makePageIn(form, scheme, ahead.take(i), lines);
    if (endingSignal != 0) break;
    if (!made) {
      allMade = false;
      continue;
    }
    std::printf("%s\n", lines.c_str());
    std::fflush(stdout);  // a log shows each page as it is made
  }
  if (endingSignal != 0) return 128 + endingSignal;
  CRVG.close();
  return finish(allMade);
}

// The schemes the command names, read once from the scheme file, which stays open until the
// pages are made (so no Corvik changes a scheme meanwhile): the one asked for, handed from the
// command line through its lookup to the page core as a value, or with --all every scheme
// whose switch is Create, in key order.
int page(const Invocation& invocation) {
  std::vector<SchemeRecord> schemes;
  if (!openSchemes() || !readSchemes(schemes)) return kFailed;
  std::vector<SchemeRecord> chosen;
  if (invocation.has(kAll)) {
    for (const SchemeRecord& scheme : schemes)
      if (scheme.SWITCH.clip() == "Create") chosen.push_back(scheme);
  } else {
    SchemeRecord scheme;
    if (!choose(schemes, invocation.arguments.front(), invocation.has(kExact), scheme)) return kFailed;
    chosen.push_back(scheme);
  }
  return pagesOf(chosen, formOf(invocation), invocation.has(kDryRun));
}

}  // namespace

int pageCommand(const Invocation& invocation) { return page(invocation); }

}  // namespace cli
