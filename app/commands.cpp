// The page command: the page of one scheme, with or without thumbnails, as Alt-C and Alt-T
// make it, or its modern gallery as Alt-H makes it.
//
// It reads the scheme file and writes nothing to any record file. It opens the file as the
// interactive program does, which takes the file's lock; so a running Corvik keeps the
// command out, and the command keeps Corvik out while it runs.
#include "app/commands.h"

#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "app/command_support.h"
#include "app/record_text.h"
#include "data/state.h"
#include "pages/create_html_page.h"
#include "pages/gallery_run.h"
#include "pages/page_beside.h"
#include "pages/page_format.h"
#include "pages/thumbnail_page.h"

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
bool thumbnailPage(const SchemeRecord& scheme, const rt::Listing& listing, pages::PageOutcome& outcome,
                   std::string* summary) {
  pages::ThumbnailPageOutcome made;
  {
    ProgressOnTerminal making;
    pages::PageProgress writing;
    made = pages::makeThumbnailPage(scheme, listing, making, writing);
  }
  outcome = made.page;
  if (endingSignal != 0) return false;
  if (made.stopped()) return fail("stopped; the old page stays");
  if (!outcome.ok()) return pageFailed(scheme, outcome);
  *summary = thumbs::summary(made.thumbnails);
  return true;
}

// The modern gallery of the scheme as Alt-H makes it; *summary gets the lines its box shows.
bool galleryPages(const SchemeRecord& scheme, const rt::Listing& listing, pages::PageOutcome& outcome,
                  std::vector<std::string>* summary) {
  pages::GalleryRunOutcome made;
  {
    ProgressOnTerminal making;
    made = pages::makeGalleryRun(scheme, listing, making);
  }
  outcome = made.page;
  if (endingSignal != 0) return false;
  if (made.stopped()) return fail("stopped; the old pages stay");
  if (!outcome.ok()) return pageFailed(scheme, outcome);
  *summary = std::move(made.summary);
  return true;
}

enum class Form { Plain, Thumbnails, Gallery };

// The page of `scheme`, as the create-and-view form makes it, and what it holds on standard
// output.
int pageOf(const SchemeRecord& scheme, Form form) {
  const pages::Listed listed = pages::listPictures(scheme);
  if (!listed.outcome.ok()) {
    pageFailed(scheme, listed.outcome);
    return kFailed;
  }
  pages::PageOutcome outcome;
  std::string summary;
  std::vector<std::string> gallerySummary;
  catchEndingSignals();
  const bool made = form == Form::Thumbnails ? thumbnailPage(scheme, listed.names, outcome, &summary)
                    : form == Form::Gallery  ? galleryPages(scheme, listed.names, outcome, &gallerySummary)
                                             : plainPage(scheme, listed.names, outcome);
  if (endingSignal != 0) return 128 + endingSignal;
  if (!made) return kFailed;
  CRVG.close();
  if (form == Form::Gallery) {
    for (const std::string& line : gallerySummary) std::printf("%s\n", utf8Text(line).c_str());
    return finish(true);
  }
  std::printf("%s\n", utf8Text(pages::pictureCount(scheme.FILENAME.clip(), outcome)).c_str());
  if (form == Form::Thumbnails) std::printf("%s\n", summary.c_str());
  return finish(true);
}

// The page of the scheme the command names: the scheme goes from the command line, through
// its lookup, to the page core as a value (CRV is only the buffer that reading goes through).
int page(const std::string& description, Form form, bool exact) {
  std::vector<SchemeRecord> schemes;
  SchemeRecord scheme;
  if (!openSchemes()) return kFailed;  // held open, so no Corvik changes the scheme meanwhile
  if (!readSchemes(schemes) || !choose(schemes, description, exact, scheme)) return kFailed;
  return pageOf(scheme, form);
}

}  // namespace

int pageCommand(const Invocation& invocation) {
  const Form form = invocation.has(kHtml5) ? Form::Gallery : invocation.has(kThumbnails) ? Form::Thumbnails : Form::Plain;
  return page(invocation.arguments.front(), form, invocation.has(kExact));
}

}  // namespace cli
