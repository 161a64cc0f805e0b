// A page written beside its name and renamed over it once whole, so that a page that could
// not be written (a full disk, a run stopped half-way) leaves the old one as it was.
#pragma once

#include <optional>
#include <string>

#include "runtime/replace_file.h"

namespace pages {

class PageBeside {
 public:
  // Makes the file beside `page` that the page is written into; a page name the page itself
  // could not have (see validPageName) makes none.
  explicit PageBeside(const std::string& page);
  PageBeside(const PageBeside&) = delete;
  PageBeside& operator=(const PageBeside&) = delete;

  // Whether there is a file to write into; errorText() says why not.
  bool made() const { return file_ && file_->made(); }
  // The file to write the page into, until keep() renames it; removed unless kept.
  const std::string& fresh() const;

  // Puts the fresh file on disk, with the old page's permissions, and renames it over the
  // page. False, with errorText(), when it could not be.
  bool keep();
  // The system's words for why there is no fresh file, or why keep() failed.
  const std::string& errorText() const { return error_; }

 private:
  std::optional<rt::ReplaceFile> file_;  // none for a name the page could not have
  std::string error_;
};

}  // namespace pages
