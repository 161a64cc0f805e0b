// The page command: the page of one scheme, with or without thumbnails, as Alt-C and Alt-T
// make it.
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
#include "pages/page_beside.h"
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

// The failure of a page as the command says it; false.
bool pageFailed(const std::string& name, const pages::PageOutcome& outcome) {
  const std::string reason = outcome.reason.empty() ? "" : " (" + outcome.reason + ")";
  const std::string what = outcome.failure.rfind("Trouble", 0) == 0 ? utf8Text(name) + ": " : "";
  return fail(quoted(CRV.DESCRIPTION.clip()) + ": " + what + outcome.failure + reason);
}

// The page of the scheme in CRV, as Alt-C makes it.
bool plainPage(const std::string& name, pages::PageOutcome& outcome) {
  pages::PageBeside target(name);
  pages::PageProgress unwatched;
  outcome = pages::makePage(unwatched, target.fresh());
  if (endingSignal != 0) return false;  // the fresh file goes with `target`
  if (!outcome.ok()) return pageFailed(name, outcome);
  if (!target.keep()) return fail(name + " not written: " + target.errorText());
  return true;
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

// The page of the scheme in CRV, as Alt-T makes it; *summary says how the thumbnails went.
bool thumbnailPage(const std::string& name, pages::PageOutcome& outcome, std::string* summary) {
  pages::ThumbnailPageOutcome made;
  {
    ProgressOnTerminal making;
    pages::PageProgress writing;
    made = pages::makeThumbnailPage(making, writing);
  }
  outcome = made.page;
  if (endingSignal != 0) return false;
  if (made.stopped()) return fail("stopped; the old page stays");
  if (!outcome.ok()) return pageFailed(name, outcome);
  *summary = thumbs::summary(made.thumbnails);
  return true;
}

int page(const std::string& description, bool thumbnails, bool exact) {
  std::vector<SchemeRecord> schemes;
  if (!openSchemes()) return kFailed;  // held open, so no Corvik changes the scheme meanwhile
  if (!readSchemes(schemes) || !choose(schemes, description, exact, CRV)) return kFailed;

  const std::string name = CRV.FILENAME.clip();
  pages::PageOutcome outcome;
  std::string summary;
  catchEndingSignals();
  const bool made = thumbnails ? thumbnailPage(name, outcome, &summary) : plainPage(name, outcome);
  if (endingSignal != 0) return 128 + endingSignal;
  if (!made) return kFailed;
  CRVG.close();
  std::printf("%s: %d picture%s\n", utf8Text(name).c_str(), outcome.pictures, outcome.pictures == 1 ? "" : "s");
  if (thumbnails) std::printf("%s\n", summary.c_str());
  return finish(true);
}

}  // namespace

int pageCommand(const Invocation& invocation) {
  return page(invocation.arguments.front(), invocation.has(kThumbnails), invocation.has(kExact));
}

}  // namespace cli
