// The page generator apart from its screen: the page core that CREATE_HTML and the page
// command share, and the generator's stages for the benchmarks that time them apart.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pages {

// Watches a generation: the processing window for a person, nothing for a script.
class PageProgress {
 public:
  virtual ~PageProgress() = default;
  // The listing is there and the page is about to be created.
  virtual void started() {}
  // Before each picture cell: the listed name, trailing blanks removed. `plain`: only
  // printable ASCII in it.
  virtual void picture(std::string_view /*name*/, bool /*plain*/) {}
  // After the last picture cell of the table.
  virtual void pictured() {}
};

// How a generation went.
struct PageOutcome {
  std::string failure;    // what the message box says ("Create Not Allowed", ...); "" when made
  std::string reason;     // the file service's error text for a page that could not be made
  std::int32_t pictures = 0;  // picture cells written
  bool made() const { return failure.empty(); }
};

// CREATE_HTML without its screen: the scheme in CRV checked, its listing made into "CIN.TXT"
// and its page written into `file` (CRV:FILENAME when empty; the name is checked either way).
PageOutcome createPage(PageProgress& progress, const std::string& file = "");

// Writes the page of the scheme in CRV from "CIN.TXT" as it stands (no listing command runs):
// opens the processing window, creates the page file, streams the listing into it, closes
// both files and shows a failure in the message box. ACROSS and DOWN are taken as 0 to 24
// and 0 up.
void writePageFromListing();

}  // namespace pages
