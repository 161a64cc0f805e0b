// The program search's rules on names, paths and trust, apart from the walk so they can be
// tested alone.
#include "runtime/search_rules.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/posix_io.h"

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

PathTrust::Verdict programVerdict(const struct stat& file, const User& user) {
  using Verdict = PathTrust::Verdict;
  if (!S_ISREG(file.st_mode)) return Verdict::NotProgram;
  if (file.st_uid != 0 && file.st_uid != user.uid) return Verdict::OwnedByOther;
  if ((file.st_mode & (S_IWGRP | S_IWOTH)) != 0) return Verdict::WritableByOthers;
  return executableBy(file, user) ? Verdict::Trusted : Verdict::NotProgram;
}

const TrustCache::Folder* TrustCache::find(const std::string& path) const {
  const auto it = folders_.find(path);
  return it == folders_.end() ? nullptr : &it->second;
}

void TrustCache::keep(const std::string& path, Folder folder) { folders_.insert_or_assign(path, std::move(folder)); }

namespace {

using Verdict = PathTrust::Verdict;

bool ours(uid_t owner, const User& user) { return owner == 0 || owner == user.uid; }

// The components of `path` onto `todo`, whose back is the next one walked; a trailing '/'
// leaves a "." after the last name, so that it must be a folder, as the kernel has it.
void pushComponents(std::vector<std::string>& todo, std::string_view path) {
  std::vector<std::string> parts;
  std::size_t at = 0;
  while (at < path.size()) {
    const std::size_t end = std::min(path.find('/', at), path.size());
    if (end > at) parts.emplace_back(path.substr(at, end - at));
    at = end + 1;
  }
  if (!parts.empty() && path.back() == '/') parts.emplace_back(".");
  todo.insert(todo.end(), parts.rbegin(), parts.rend());
}

// The rule on a folder the walk goes through, from its lstat (of `path`, which holds no link).
TrustCache::Folder folderVerdict(const std::string& path, const struct stat& st, const User& user) {
  const FolderId id{st.st_dev, st.st_ino};
  if (!S_ISDIR(st.st_mode)) return {{Verdict::Missing, path, ENOTDIR}, false, id};
  if (!ours(st.st_uid, user)) return {{Verdict::OwnedByOther, path, 0}, false, id};
  const bool open = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  if (open && (st.st_mode & S_ISVTX) == 0) return {{Verdict::WritableByOthers, path, 0}, false, id};
  return {{Verdict::Trusted, path, 0}, open, id};
}

// What a link says, or the errno of the readlink that failed.
int readLink(const std::string& path, std::size_t sizeHint, std::string& target) {
  std::vector<char> buffer(std::max<std::size_t>(sizeHint + 1, 256));
  for (;;) {
    const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
    if (n < 0) return errno;
    if (static_cast<std::size_t>(n) < buffer.size()) {
      target.assign(buffer.data(), static_cast<std::size_t>(n));
      return target.empty() ? ENOENT : 0;
    }
    buffer.resize(buffer.size() * 2);
  }
}

std::string childPath(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

}  // namespace

PathTrust trustedPath(const std::string& path, const User& user, TrustCache* cache) {
  if (path.empty()) return {Verdict::Missing, path, ENOENT};
  std::string absolute = path;
  if (path.front() != '/') {
    std::vector<char> cwd(4096);
    while (::getcwd(cwd.data(), cwd.size()) == nullptr) {
      if (errno != ERANGE) return {Verdict::Missing, ".", errno};
      cwd.resize(cwd.size() * 2);
    }
    absolute = joinPath(cwd.data(), path);
  }

  // The folders reached, from where the walk started down: each one's path and whether only
  // entries owned by root or the user may pass through it. ".." and a link's target move
  // along this chain.
  struct Level {
    std::string path;
    bool entriesMustBeOurs;
  };
  std::vector<Level> levels;
  PathTrust failed;
  // Climbs into a folder by the verdict given, or kept, or from a look at it: false, with
  // `failed` set, when the rule refuses it.
  const auto enter = [&](const std::string& folder, const TrustCache::Folder* kept, const struct stat* known) {
    TrustCache::Folder verdict;
    if (kept == nullptr && cache) kept = cache->find(folder);
    if (kept) {
      verdict = *kept;
    } else {
      struct stat st {};
      if (known == nullptr && ::lstat(folder.c_str(), &st) != 0)
        verdict = {{Verdict::Missing, folder, errno}, false, {}};
      else
        verdict = folderVerdict(folder, known ? *known : st, user);
      if (cache) cache->keep(folder, verdict);
    }
    if (!verdict.trust.trusted()) {
      failed = verdict.trust;
      return false;
    }
    levels.push_back({folder, verdict.entriesMustBeOurs});
    return true;
  };

  std::vector<std::string> todo;  // the components still to walk, the next at the back
  // With a cache, the walk starts at the deepest folder of the path that it holds: its verdict
  // covers every folder above it. A kept key holds no link, so the path reaches the same folder.
  if (cache) {
    for (std::size_t slash = absolute.rfind('/'); slash != std::string::npos && slash > 0;
         slash = absolute.rfind('/', slash - 1)) {
      const std::string folder = absolute.substr(0, slash);
      if (const TrustCache::Folder* kept = cache->find(folder)) {
        if (!enter(folder, kept, nullptr)) return failed;
        pushComponents(todo, std::string_view(absolute).substr(slash + 1));
        break;
      }
    }
  }
  if (levels.empty()) {
    if (!enter("/", nullptr, nullptr)) return failed;
    pushComponents(todo, absolute);
  }

  int links = 0;
  while (!todo.empty()) {
    const std::string name = std::move(todo.back());
    todo.pop_back();
    if (name == ".") continue;
    if (name == "..") {
      if (levels.size() > 1) {
        levels.pop_back();
      } else if (levels.back().path != "/") {
        // The walk started below /: the folder above is walked to from / (from the cache).
        const std::string above = folderOf(levels.back().path);
        levels.clear();
        if (!enter("/", nullptr, nullptr)) return failed;
        pushComponents(todo, above);
      }
      continue;
    }
    const bool entriesMustBeOurs = levels.back().entriesMustBeOurs;
    const std::string entry = childPath(levels.back().path, name);
    const bool last = todo.empty();
    // A folder seen before needs no look: its verdict covers the entry in its parent too.
    if (const TrustCache::Folder* kept = !last && cache ? cache->find(entry) : nullptr) {
      if (!enter(entry, kept, nullptr)) return failed;
      continue;
    }
    struct stat st {};
    if (::lstat(entry.c_str(), &st) != 0) return {Verdict::Missing, entry, errno};
    // In a sticky folder that others may write, only the owner of an entry may rename or
    // remove it.
    if (entriesMustBeOurs && !ours(st.st_uid, user)) {
      if (cache && !last) cache->keep(entry, {{Verdict::OwnedByOther, entry, 0}, false, {st.st_dev, st.st_ino}});
      return {Verdict::OwnedByOther, entry, 0};
    }
    if (S_ISLNK(st.st_mode)) {
      if (++links > kMaxLinks) return {Verdict::LinkLoop, entry, ELOOP};
      std::string target;
      if (const int error = readLink(entry, static_cast<std::size_t>(st.st_size), target); error != 0)
        return {Verdict::Missing, entry, error};
      if (target.front() == '/') {
        levels.clear();
        if (!enter("/", nullptr, nullptr)) return failed;
      }
      pushComponents(todo, target);
      continue;
    }
    if (last) return {programVerdict(st, user), entry, 0};
    if (!enter(entry, nullptr, &st)) return failed;
  }
  // The path ends in a folder ("/", "..", "." or a link to one).
  return {Verdict::NotProgram, levels.back().path, 0};
}

FoundProgram programOnPath(const std::string& name, const char* pathVariable) {
  if (name.empty()) return {"", ENOENT};
  if (name.find('/') != std::string::npos) return {name, 0};
  const std::string_view folders = pathVariable ? std::string_view(pathVariable) : std::string_view("/bin:/usr/bin");
  bool denied = false;
  std::size_t at = 0;
  while (at <= folders.size()) {
    const std::size_t end = std::min(folders.find(':', at), folders.size());
    const std::string_view folder = folders.substr(at, end - at);
    at = end + 1;
    // An empty entry is the current folder; the name then needs its "./" to be taken as a path.
    const std::string candidate = folder.empty() ? "./" + name : joinPath(folder, name);
    struct stat st {};
    if (::stat(candidate.c_str(), &st) != 0) continue;
    if (S_ISREG(st.st_mode) && ::faccessat(AT_FDCWD, candidate.c_str(), X_OK, AT_EACCESS) == 0) return {candidate, 0};
    denied = true;  // the start would have been refused here, and gone on to the next folder
  }
  return {"", denied ? EACCES : ENOENT};
}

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
