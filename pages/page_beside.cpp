#include "pages/page_beside.h"

#include <cstring>

#include "pages/page_format.h"
#include "runtime/errors.h"

namespace pages {

// No file is made beside a name that could not be the page's: not even for a moment in
// another folder.
PageBeside::PageBeside(const std::string& page) {
  if (!validPageName(page)) {
    error_ = rt::errorTextFor(rt::err::kInvalidFilename);
    return;
  }
  file_.emplace(page, rt::ReplaceFile::Options{.targetPermissions = true});
  if (!file_->made()) error_ = std::strerror(file_->error());
}

const std::string& PageBeside::fresh() const {
  static const std::string none;
  return file_ ? file_->temporary() : none;
}

bool PageBeside::keep() {
  if (!made()) return false;
  if (const int e = file_->commit(); e != 0) {
    error_ = std::strerror(e);
    return false;
  }
  return true;  // a folder that could not be synced leaves the page whole all the same
}

}  // namespace pages
