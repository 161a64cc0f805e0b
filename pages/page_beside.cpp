/*
 * Hands out a temporary name beside the page, made unlike other processes' by the process id;
 * keep() renames that file over the page, and the destructor deletes it if that never succeeded.
 */
#include "pages/page_beside.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "runtime/posix_io.h"

namespace pages {

PageBeside::PageBeside(std::string page)
    : page_(std::move(page)), fresh_(page_ + "." + std::to_string(::getpid()) + ".new") {}

PageBeside::~PageBeside() {
  if (!kept_) ::unlink(fresh_.c_str());
}

bool PageBeside::keep() {
  struct stat old {};
  if (::stat(page_.c_str(), &old) == 0 && S_ISREG(old.st_mode)) ::chmod(fresh_.c_str(), old.st_mode & 07777);
  const rt::FileDescriptor fresh(::open(fresh_.c_str(), O_RDONLY | O_CLOEXEC));
  // Synced before the rename, so the page's name never passes to bytes not yet on disk.
  if (!fresh.isOpen() || ::fsync(fresh.get()) != 0 || ::rename(fresh_.c_str(), page_.c_str()) != 0) {
    error_ = std::strerror(errno);
    return false;
  }
  (void)rt::syncFolder(rt::folderOf(page_));  // the page is whole either way; this keeps the rename
  kept_ = true;
  return true;
}

}  // namespace pages
