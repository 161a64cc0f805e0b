// The program search's rules on names, paths and trust, apart from the walk so they can be
// tested alone.
#include "runtime/search_rules.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace rt::search {

std::string foldName(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) c = static_cast<char>(upper(static_cast<unsigned char>(c)));
  return folded;
}

bool sameName(std::string_view entry, std::string_view folded) {
  if (entry.size() != folded.size()) return false;
  for (std::size_t i = 0; i < entry.size(); ++i)
    if (upper(static_cast<unsigned char>(entry[i])) != static_cast<unsigned char>(folded[i])) return false;
  return true;
}

bool excludedDirectory(std::string_view path) {
  for (std::string_view top : {std::string_view("/proc"), std::string_view("/sys"), std::string_view("/dev")}) {
    if (path.size() >= top.size() && path.substr(0, top.size()) == top &&
        (path.size() == top.size() || path[top.size()] == '/'))
      return true;
  }
  return false;
}

bool listablePath(std::string_view path) {
  return std::none_of(path.begin(), path.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

bool listingBefore(std::string_view a, std::string_view b) {
  const std::size_t m = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < m; ++i) {
    const unsigned char ca = upper(static_cast<unsigned char>(a[i]));
    const unsigned char cb = upper(static_cast<unsigned char>(b[i]));
    if (ca != cb) return ca < cb;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

User currentUser() {
  User user{::geteuid(), ::getegid(), {}};
  const int count = ::getgroups(0, nullptr);
  if (count > 0) {
    user.groups.resize(static_cast<std::size_t>(count));
    const int got = ::getgroups(count, user.groups.data());
    user.groups.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  }
  return user;
}

namespace {

// The execute bit of the class the kernel applies to this user: owner, else group, else others.
bool executableBy(const struct stat& file, const User& user) {
  if (user.uid == 0) return (file.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
  if (file.st_uid == user.uid) return (file.st_mode & S_IXUSR) != 0;
  const bool inGroup = file.st_gid == user.gid ||
                       std::find(user.groups.begin(), user.groups.end(), file.st_gid) != user.groups.end();
  return (file.st_mode & (inGroup ? S_IXGRP : S_IXOTH)) != 0;
}

}  // namespace

bool trustedProgram(const struct stat& file, const User& user) {
  return S_ISREG(file.st_mode) && (file.st_uid == 0 || file.st_uid == user.uid) &&
         (file.st_mode & (S_IWGRP | S_IWOTH)) == 0 && executableBy(file, user);
}

bool trustedFolder(const struct stat& folder) { return S_ISDIR(folder.st_mode) && (folder.st_mode & S_IWOTH) == 0; }

std::vector<FolderId> pathFolders(std::string_view pathVariable) {
  std::vector<FolderId> folders;
  std::size_t at = 0;
  while (at <= pathVariable.size()) {
    const std::size_t end = std::min(pathVariable.find(':', at), pathVariable.size());
    const std::string entry(pathVariable.substr(at, end - at));
    struct stat st {};
    if (!entry.empty() && entry.front() == '/' && ::stat(entry.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
      folders.push_back({st.st_dev, st.st_ino});
    at = end + 1;
  }
  return folders;
}

std::size_t pathRank(const FolderId& folder, const std::vector<FolderId>& folders) {
  return static_cast<std::size_t>(std::find(folders.begin(), folders.end(), folder) - folders.begin());
}

}  // namespace rt::search
