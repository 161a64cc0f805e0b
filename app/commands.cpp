// The commands: `page` (with or without thumbnails) and `list` on the record files of one
// folder, `--help`, `--version`.
//
// A command reads the scheme file and writes nothing to any record file. It opens the file
// as the interactive program does, which takes the file's lock; so a running Corvik keeps a
// command out, and a command keeps Corvik out while it runs.
#include "app/commands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "app/record_text.h"
#include "app/scheme_lookup.h"
#include "data/state.h"
#include "pages/create_html_page.h"
#include "pages/page_beside.h"
#include "pages/page_format.h"
#include "pages/thumbnail_page.h"
#include "runtime/cp437.h"
#include "runtime/errors.h"

namespace cli {

namespace {

bool fail(const std::string& message) {
  std::fprintf(stderr, "corvik: %s\n", message.c_str());
  return false;
}

// Standard output that could not take everything (a full disk, a closed pipe) is a failure.
int finish(bool ok) {
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    fail(std::string("cannot write standard output: ") + std::strerror(errno));
    return kFailed;
  }
  return ok ? kDone : kFailed;
}

bool enter(const std::string& directory) {
  if (directory.empty() || ::chdir(directory.c_str()) == 0) return true;
  return fail("cannot work in " + directory + ": " + std::strerror(errno));
}

// Writable as the record-file service requires of a file it opens: then a refused open
// means that another program holds the file's lock.
bool writableByUs(const char* path) {
  struct stat st {};
  return ::stat(path, &st) == 0 && ::access(path, W_OK) == 0 && (st.st_mode & 0222) != 0;
}

// Opens the scheme file without creating it.
bool openSchemes() {
  if (CRVG.open()) return true;
  const std::string& name = CRVG.name();
  switch (CRVG.errorCode()) {
    case rt::err::kFileNotFound: {
      char here[4096];
      const std::string folder = ::getcwd(here, sizeof here) ? here : ".";
      return fail("no " + name + " in " + folder + ": Corvik makes its record files when it is first started there");
    }
    case rt::err::kAccessDenied:
      if (writableByUs(name.c_str()) && writableByUs("."))
        return fail(name + " is in use by a running Corvik; nothing was done");
      break;
    case rt::err::kKeyMustBeRebuilt:
      return fail(name + " - " + CRVG.errorText() + ": start Corvik in this folder once to rebuild it");
    default: break;
  }
  return fail("Cannot Open " + name + " - Error: " + CRVG.errorText());
}

// Every scheme in key order; false, with the damaged record named, when one cannot be read.
bool readSchemes(std::vector<SchemeRecord>& schemes) {
  CRVG.set();
  while (!CRVG.eof()) {
    if (!CRVG.next()) return fail(readFailure(CRVG));
    schemes.push_back(CRV);
  }
  return true;
}

int list(bool json) {
  std::vector<SchemeRecord> schemes;
  if (!openSchemes()) return kFailed;
  const bool read = readSchemes(schemes);
  CRVG.close();
  if (!read) return kFailed;
  // Written only once every record was read: a listing is whole or not there.
  if (json) {
    std::fputs(schemes.empty() ? "[" : "[\n", stdout);
    for (std::size_t i = 0; i < schemes.size(); ++i)
      std::printf("  %s%s\n", jsonObject(schemes[i]).c_str(), i + 1 < schemes.size() ? "," : "");
    std::fputs("]\n", stdout);
  } else {
    for (const SchemeRecord& s : schemes)
      std::printf("%s\t%s\n", utf8Text(s.DESCRIPTION.clip()).c_str(), utf8Text(s.FILENAME.clip()).c_str());
  }
  return finish(true);
}

std::string quoted(const std::string& cp437) { return "\"" + utf8Text(cp437) + "\""; }

std::string joined(const std::vector<std::string>& descriptions, const std::vector<std::size_t>& which) {
  std::string out;
  for (const std::size_t i : which) out += (out.empty() ? "" : ", ") + quoted(descriptions[i]);
  return out;
}

// The scheme asked for; none, with the nearest descriptions named, when it is not there.
std::optional<SchemeRecord> choose(const std::vector<SchemeRecord>& schemes, const std::string& wanted) {
  std::vector<std::string> descriptions;
  for (const SchemeRecord& s : schemes) descriptions.push_back(s.DESCRIPTION.clip());
  const Lookup found = lookUp(descriptions, wanted);
  if (found.found) return schemes[found.index];
  const std::string asked = "no scheme " + quoted(wanted);
  if (found.ambiguous) {
    const std::size_t more = found.starting - found.candidates.size();
    fail(asked + ", and " + std::to_string(found.starting) + " descriptions start with it: " +
         joined(descriptions, found.candidates) + (more > 0 ? " and " + std::to_string(more) + " more" : ""));
  } else if (found.candidates.empty()) {
    fail(asked + ": " + CRVG.name() + " holds no schemes");
  } else {
    fail(asked + "; the nearest: " + joined(descriptions, found.candidates));
  }
  return std::nullopt;
}

// The scheme the command names, from the open scheme file (CRV is only the buffer that
// reading goes through); none, with the reason on standard error, when it cannot be had.
std::optional<SchemeRecord> schemeNamed(const std::string& description) {
  std::vector<SchemeRecord> schemes;
  if (!readSchemes(schemes)) return std::nullopt;
  return choose(schemes, rt::utf8ToCp437(description));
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
    if (!shown_) return true;
    constexpr int kBar = 40;
    const int filled = total > 0 ? static_cast<int>(std::int64_t{kBar} * done / total) : kBar;
    std::fprintf(stderr, "\r%d of %d [%s%s]", done, total, std::string(static_cast<std::size_t>(filled), '#').c_str(),
                 std::string(static_cast<std::size_t>(kBar - filled), '.').c_str());
    std::fflush(stderr);
    drawn_ = true;
    return true;
  }
  // Ends the progress line, so that what follows starts a line of its own.
  ~ProgressOnTerminal() override {
    if (drawn_) std::fputc('\n', stderr);
  }

 private:
  const bool shown_;
  bool drawn_ = false;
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
  if (!outcome.ok()) return pageFailed(scheme, outcome);
  *summary = thumbs::summary(made.thumbnails);
  return true;
}

// The page of `scheme`, as the create-and-view form makes it, and what it holds on standard
// output; nothing when there is no scheme (its reason is already said).
int pageOf(const std::optional<SchemeRecord>& asked, bool thumbnails) {
  if (!asked) return kFailed;
  const SchemeRecord& scheme = *asked;
  const pages::Listed listed = pages::listPictures(scheme);
  if (!listed.outcome.ok()) {
    pageFailed(scheme, listed.outcome);
    return kFailed;
  }
  pages::PageOutcome outcome;
  std::string summary;
  if (!(thumbnails ? thumbnailPage(scheme, listed.names, outcome, &summary) : plainPage(scheme, listed.names, outcome)))
    return kFailed;
  CRVG.close();
  std::printf("%s\n", utf8Text(pages::pictureCount(scheme.FILENAME.clip(), outcome)).c_str());
  if (thumbnails) std::printf("%s\n", summary.c_str());
  return finish(true);
}

// The page of the scheme the command names: the scheme goes from the command line, through
// its lookup, to the page core as a value.
int page(const Invocation& invocation) {
  if (!openSchemes()) return kFailed;  // held open, so no Corvik changes the scheme meanwhile
  return pageOf(schemeNamed(invocation.description), invocation.thumbnails);
}

}  // namespace

int run(const Invocation& invocation) {
  switch (invocation.command) {
    case Command::Help:
      std::fputs(usage().c_str(), stdout);
      return finish(true);
    case Command::Version:
      std::printf("%s\n", versionLine().c_str());
      return finish(true);
    case Command::Interactive: return kUsage;  // not a command: main starts the program itself
    case Command::List:
    case Command::Page: break;
  }
  if (!enter(invocation.directory)) return kFailed;
  return invocation.command == Command::List ? list(invocation.json) : page(invocation);
}

}  // namespace cli
