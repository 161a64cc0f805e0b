// The dry run of a page: the listing now against the page and the listing it was made from.
#include "pages/page_plan.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "pages/create_html_page.h"
#include "pages/page_format.h"
#include "runtime/errors.h"
#include "runtime/posix_io.h"

namespace pages {

namespace {

constexpr const char* kListingFile = "CIN.TXT";

// Replaces what `text` held. An empty file is a success with an empty text, unlike one that cannot
// be opened.
bool readWhole(const char* name, std::string& text) {
  std::ifstream in(name, std::ios::binary);
  if (!in) return false;
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// The names of a listing file: its CR LF lines, up to a Ctrl-Z that ends the file.
rt::Listing listingIn(const std::string& text) {
  rt::Listing names;
  std::string_view rest(text);
  if (const std::size_t end = rest.find('\x1a'); end != std::string_view::npos) rest = rest.substr(0, end);
  // A last line without its LF still counts, and a final LF starts no further name: "A", CR LF,
  // "B" gives A and B with or without a closing CR LF. An empty line in between is added as an
  // empty name.
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    names.add(line);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  return names;
}

// Every name as listed, with blank names and trailing blanks kept and no limit of ACROSS x DOWN,
// unlike namesOnThePage.
std::vector<std::string> allOf(const rt::Listing& listing) {
  std::vector<std::string> names;
  names.reserve(listing.size());
  for (std::size_t i = 0; i < listing.size(); ++i) names.emplace_back(listing[i]);
  return names;
}

std::int64_t mtimeNs(const struct stat& st) { return rt::nanoseconds(st.st_mtim); }

// Counts `now` against `then`; a picture on both is changed when its time is after `since`.
void compare(const std::vector<std::string>& then, const std::vector<std::string>& now, const std::string& folder,
             std::int64_t since, PagePlan& plan) {
  // The sets hold views into the strings of `then` and `now`, so neither vector may change while
  // they are in use. They only answer lookups: the counting runs over the vectors, so a new name
  // listed twice adds two.
  const std::unordered_set<std::string_view> before(then.begin(), then.end());
  const std::unordered_set<std::string_view> after(now.begin(), now.end());
  // Names are looked up relative to this descriptor; an empty folder means the current one. If it
  // cannot be opened, added and removed are still counted and changed stays 0.
  const rt::FileDescriptor dir(::open(folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  for (const std::string& name : now) {
    if (!before.contains(name)) {
      ++plan.added;
      continue;
    }
    struct stat st {};
    // A picture that cannot be examined is not counted as changed, nor is one whose time equals
    // the page's exactly.
    if (dir.isOpen() && ::fstatat(dir.get(), name.c_str(), &st, 0) == 0 && mtimeNs(st) > since) ++plan.changed;
  }
  for (const std::string& name : then)
    if (!after.contains(name)) ++plan.removed;
}

}  // namespace

PagePlan planPage(const SchemeRecord& scheme) {
  PagePlan plan;
  Listed listed = listPicturesUnwritten(scheme);
  plan.outcome = listed.outcome;
  if (!plan.outcome.ok()) return plan;
  plan.names = std::move(listed.names);
  const std::string page = scheme.FILENAME.clip();
  // What makePage would fail on before it wrote a picture, in the same words.
  if (!validPageName(page)) {
    plan.outcome = {.failure = PageFailure::PageNotCreated, .about = page,
                    .cause = rt::errorTextFor(rt::err::kInvalidFilename), .listed = plan.outcome.listed};
    return plan;
  }
  // Tested after the page name, the order makePage uses, so that when both are wrong the plan
  // reports the same failure as the real run.
  if (plan.names.empty()) {
    if (plan.names.folderMissing())
      plan.outcome = {.failure = PageFailure::FolderMissing, .about = plan.names.folder(), .cause = std::strerror(ENOENT)};
    else
      plan.outcome = {.failure = PageFailure::NoPictures, .about = page,
                      .cause = "no picture matches " + scheme.PATH.clip() + scheme.MASK.clip()};
    return plan;
  }
  const std::vector<std::string> shown = namesOnThePage(scheme, plan.names);
  // Widened before multiplying, since DOWN has no upper limit here. The count is taken from this
  // and not from shown.size(), because a blank name fills a cell but is left out of `shown`: 5
  // across and 4 down with 38 listed gives 20, blanks included.
  const std::int64_t capacity =
      std::int64_t{std::clamp<int>(scheme.ACROSS, 0, kMostAcross)} * std::int64_t{std::max<int>(scheme.DOWN, 0)};
  plan.outcome.pictures = static_cast<std::int32_t>(std::min<std::int64_t>(capacity, plan.outcome.listed));

  struct stat pageStat {};
  std::string pageText;
  // A page that is not a regular file or cannot be read is treated as absent. `added` is then the
  // whole listing, even the names beyond what the page can hold.
  if (::stat(page.c_str(), &pageStat) != 0 || !S_ISREG(pageStat.st_mode) || !readWhole(page.c_str(), pageText)) {
    plan.added = static_cast<int>(plan.names.size());
    return plan;  // no page yet: every picture is new to it
  }
  plan.pageThere = true;
  const std::vector<std::string> onPage = picturesOnPage(scheme, pageText);
  std::string listingText;
  const rt::Listing before = readWhole(kListingFile, listingText) ? listingIn(listingText) : rt::Listing();
  const std::string& folder = plan.names.folder();  // as the listing opened it
  // On a match the full listings are compared, so with room for 20 pictures and 38 listed, a
  // change to the 30th still counts. An empty CIN.TXT is ruled out first, as it would otherwise
  // equal a page that shows no pictures.
  if (!before.empty() && namesOnThePage(scheme, before) == onPage) {
    compare(allOf(before), allOf(plan.names), folder, mtimeNs(pageStat), plan);
  } else {
    compare(onPage, shown, folder, mtimeNs(pageStat), plan);
    // With room for 20, a page of 12 and a listing of 15 are both complete, so this is false. A
    // page of 20 may have been cut short, and a listing of 25 will be, so either makes it true.
    plan.onThePage = static_cast<std::int64_t>(onPage.size()) >= capacity || plan.outcome.listed > capacity;
  }
  return plan;
}

}  // namespace pages
