// A page written beside its name and renamed over it once whole, so that a page that could
// not be written (a full disk, a run stopped half-way) leaves the old one as it was.
#pragma once

#include <string>

namespace pages {

class PageBeside {
 public:
  explicit PageBeside(std::string page);
  // The file to write the page into, until keep() renames it; removed unless kept.
  ~PageBeside();
  PageBeside(const PageBeside&) = delete;
  PageBeside& operator=(const PageBeside&) = delete;

  const std::string& fresh() const { return fresh_; }

  // Puts the fresh file on disk, with the old page's permissions, and renames it over the
  // page. False, with errorText(), when it could not be.
  bool keep();
  // The system's words for why keep() failed.
  const std::string& errorText() const { return error_; }

 private:
  std::string page_, fresh_, error_;
  bool kept_ = false;
};

}  // namespace pages
