// The gallery page of the current scheme: a head, a table of rows of pictures, each row of
// pictures followed by a row of their names when LINKS is not NO, and a foot.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace pages {

constexpr int kMostAcross = 24;  // pictures in a row: the slots of ROW_FILES

// What making a page came to.
struct PageOutcome {
  std::string failure{};      // why the page is not whole, as the message box says it; "" when it is
  std::string reason{};       // the file service's own words for it, when a file failed
  std::int32_t pictures = 0;  // the picture cells written
  bool ok() const { return failure.empty(); }
};

// Told how the making of a page goes, for a window that shows it; by default nothing.
class PageProgress {
 public:
  virtual ~PageProgress() = default;
  // Before the page file is made.
  virtual void started() {}
  // Each picture in listing order, its trailing blanks gone. `urlPlain`: every byte of the
  // name is one that a URL path carries as it is (so it is plain ASCII as well).
  virtual void picture(std::string_view name, bool urlPlain) {
    (void)name;
    (void)urlPlain;
  }
  // After the last picture, when the whole listing was read.
  virtual void finished() {}
};

// The image a picture's cell shows in place of the picture (its thumbnail), by the picture's
// name as listed; the file is relative to PATH. A picture not in it shows itself.
using ShownImages = std::map<std::string, std::string, std::less<>>;

// Writes the page of the scheme in CRV from the listing "CIN.TXT" as it stands, into `file`
// (FILENAME when empty; FILENAME is checked either way), and closes both. ACROSS and DOWN are
// taken as 0 to 24 and 0 up. Shows nothing: the failure comes back in the outcome. With
// `images`, each picture's link still goes to the picture and its image is the one named there.
PageOutcome makePageFromListing(PageProgress& progress, const std::string& file = "",
                                const ShownImages* images = nullptr);

}  // namespace pages
