// The interpreter's built-in program search ("LS /NAME /S /F  /O > CFIND.TXT"), written natively.
//
// A whole root filesystem holds hundreds of thousands of directories, and the time goes into
// the kernel's directory reads, so the walk keeps as many of them in flight as the machine
// serves well: a pool of about twice as many threads as cores takes directories from one
// shared stack. Each thread holds one open directory at a time (the descriptor count stays at
// the pool's size), reads it with getdents64 in large blocks and uses the entry types the
// filesystem reports, calling fstatat only where the type is unknown. Paths are built only
// for subdirectories and hits, never for the files passed over.
//
// Links are never walked (directories are opened with O_NOFOLLOW and a link entry is never
// taken as a directory); each opened directory is fstat'ed so the walk stays on the root's
// device and enters no directory twice (a bind mount of a parent would otherwise loop).
//
// Only the hits are looked at, once the walk is over: a hit stays only when it is a program
// nobody else could have planted or changed, by the trust rule of search_rules.h (every link
// followed to the real file, every folder on the way from / down), and those in PATH's folders
// go first, so that a stray copy elsewhere never wins over the one the shell would run.
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "runtime/dir_entries.h"
#include "runtime/interpreter.h"
#include "runtime/posix_io.h"
#include "runtime/search_rules.h"
#include "runtime/worker_thread.h"

namespace rt {

namespace {

using search::listablePath;

int poolSize() {
  cpu_set_t set;
  CPU_ZERO(&set);
  int cores = 0;
  if (::sched_getaffinity(0, sizeof set, &set) == 0) cores = CPU_COUNT(&set);
  if (cores <= 0) cores = static_cast<int>(std::thread::hardware_concurrency());
  return std::clamp(2 * cores, 2, 64);
}

// The inode numbers of the directories entered (all on the root's device), in shards so the
// threads seldom meet on one lock.
class Visited {
 public:
  // False when the directory was entered before.
  bool enter(ino_t inode) {
    Shard& s = shards_[static_cast<std::size_t>(inode) % shards_.size()];
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.inodes.insert(inode).second;
  }

 private:
  struct Shard {
    std::mutex mutex;
    std::unordered_set<ino_t> inodes;
  };
  std::array<Shard, 64> shards_;
};

// An entry of the directory whose walk prefix (no trailing separator, "" for "/") is `prefix`.
std::string entryPath(const std::string& prefix, std::string_view name) {
  return joinPath(prefix.empty() ? std::string_view("/") : std::string_view(prefix), name);
}

class Walk {
 public:
  Walk(dev_t device, std::string folded) : device_(device), folded_(std::move(folded)) {}

  // Reads one open directory whose path (without a trailing separator; "" for "/") is
  // `prefix`: its subdirectories go to `subdirs`, its matching files to `hits`.
  void read(int fd, const std::string& prefix, std::vector<char>& block, std::vector<std::string>& subdirs,
            std::vector<std::string>& hits, std::size_t& visited) const {
    forEachEntry(fd, block, [&](const char* name, std::size_t n, unsigned char type) {
      if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) return;
      ++visited;
      if (type == DT_UNKNOWN) {
        // Only some filesystems leave the type out; only then is the entry stat'ed.
        struct stat st {};
        if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return;
        type = IFTODT(st.st_mode);
      }
      if (type == DT_DIR) {
        std::string path = entryPath(prefix, {name, n});
        if (!search::excludedDirectory(path)) subdirs.push_back(std::move(path));
      } else if ((type == DT_REG || type == DT_LNK) && search::sameName({name, n}, folded_)) {
        // A program may be installed as a link to it: the link is listed (by its own path) when
        // what it leads to passes the checks made once the walk is over.
        std::string path = entryPath(prefix, {name, n});
        if (listablePath(path)) hits.push_back(std::move(path));
      }
    });
  }

  // Opens a directory found by the walk; nothing open when it cannot be read, is on another
  // device or was entered before.
  FileDescriptor open(const std::string& path) {
    FileDescriptor fd(::open(path.empty() ? "/" : path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.isOpen()) return fd;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || st.st_dev != device_ || !visited_.enter(st.st_ino)) return FileDescriptor();
    return fd;
  }

  void enterRoot(ino_t inode) { visited_.enter(inode); }

  // The pool's work: take a directory, read it, hand its subdirectories back, until every
  // thread is idle and the stack is empty.
  void work(std::vector<std::string>& hits, std::size_t& visited) {
    std::vector<char> block(64 * 1024);
    std::vector<std::string> subdirs;
    std::string dir;
    bool holding = false;
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(mutex_);
        if (holding) {
          --busy_;
          for (std::string& s : subdirs) stack_.push_back(std::move(s));
          subdirs.clear();
          // The one taken below is ours; wake a sleeper for each of the others.
          const std::size_t spare = stack_.empty() ? 0 : stack_.size() - 1;
          if (spare >= waiting_)
            wake_.notify_all();
          else
            for (std::size_t i = 0; i < spare; ++i) wake_.notify_one();
        }
        ++waiting_;
        wake_.wait(lock, [this] { return !stack_.empty() || busy_ == 0 || abandoned_; });
        --waiting_;
        // Nobody is reading and nothing is left, or the walk was abandoned: it is over.
        if (stack_.empty() || abandoned_) {
          wake_.notify_all();
          return;
        }
        dir = std::move(stack_.back());
        stack_.pop_back();
        ++busy_;
        holding = true;
      }
      if (const FileDescriptor fd = open(dir); fd.isOpen()) read(fd.get(), dir, block, subdirs, hits, visited);
    }
  }

  void seed(std::vector<std::string> dirs) { stack_ = std::move(dirs); }

  // Ends the walk early: every thread returns once it has read the directory it holds. The
  // pool's threads are joined on an exception too, and they must not wait for one who left.
  void abandon() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      abandoned_ = true;
    }
    wake_.notify_all();
  }

 private:
  const dev_t device_;
  const std::string folded_;
  Visited visited_;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<std::string> stack_;
  std::size_t busy_ = 0;
  std::size_t waiting_ = 0;
  bool abandoned_ = false;
};

// Abandons the walk as it goes: once the caller has left the walk, by its end or by an
// exception, no worker waits for more.
class AbandonOnExit {
 public:
  explicit AbandonOnExit(Walk& walk) : walk_(walk) {}
  ~AbandonOnExit() { walk_.abandon(); }
  AbandonOnExit(const AbandonOnExit&) = delete;
  AbandonOnExit& operator=(const AbandonOnExit&) = delete;

 private:
  Walk& walk_;
};

// The root as the walk's prefix: absolute, no trailing separator, "" for "/".
std::string rootPrefix(const std::string& root) {
  std::string p = root.empty() ? std::string("/") : root;
  if (p.front() != '/') {
    std::vector<char> cwd(4096);
    while (::getcwd(cwd.data(), cwd.size()) == nullptr) {
      if (errno != ERANGE) return std::string();
      cwd.resize(cwd.size() * 2);
    }
    p = joinPath(cwd.data(), p);
  }
  while (!p.empty() && p.back() == '/') p.pop_back();
  return p;
}

// The trusted hits in the listing's order: those in PATH's folders first, in PATH's order,
// then the rest, each group sorted as listingBefore says. A hit's place is its own folder's
// (the link's, for a link). Hits come many to a folder, so the folders' verdicts and ids are
// kept for the whole listing.
std::vector<std::string> rankedHits(std::vector<std::string> hits) {
  const char* pathVariable = ::getenv("PATH");
  const std::vector<search::FolderId> folders = search::pathFolders(pathVariable ? pathVariable : "");
  const search::User user = search::currentUser();
  search::TrustCache verdicts;
  std::unordered_map<std::string, std::size_t> ranks;
  std::vector<std::pair<std::size_t, std::string>> ranked;
  for (std::string& h : hits) {
    if (!search::trustedPath(h, user, &verdicts).trusted()) continue;
    const std::string folder = folderOf(h);
    auto rank = ranks.find(folder);
    if (rank == ranks.end()) {
      // The rule has looked at the folder already, unless the root was given through a link.
      search::FolderId id;
      struct stat st {};
      if (const search::TrustCache::Folder* seen = verdicts.find(folder))
        id = seen->id;
      else if (::stat(folder.c_str(), &st) == 0)
        id = {st.st_dev, st.st_ino};
      rank = ranks.emplace(folder, search::pathRank(id, folders)).first;
    }
    ranked.emplace_back(rank->second, std::move(h));
  }
  std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    return search::listingBefore(a.second, b.second);
  });
  std::vector<std::string> out;
  out.reserve(ranked.size());
  for (auto& r : ranked) out.push_back(std::move(r.second));
  return out;
}

// Walks with the caller and up to `threads - 1` workers, each gathering into a slot of its own;
// the hits and the count of entries go to `hits` and `visited`. A worker the system will not
// start makes the pool smaller, down to the caller alone. Returns how many walked.
int walkInPool(Walk& walk, int threads, std::vector<std::string>& hits, std::size_t& visited) {
  const auto slots = static_cast<std::size_t>(threads);
  std::vector<std::vector<std::string>> found(slots);
  std::vector<std::size_t> counts(slots, 0);
  std::size_t walkers = 1;  // the caller, in slot 0
  {
    // Declared after what the workers use, so that they are joined before it goes.
    std::vector<std::jthread> workers;
    const AbandonOnExit abandon(walk);  // goes first, so that the joins below never wait
    workers.reserve(slots - 1);
    for (std::size_t i = 1; i < slots; ++i) {
      std::optional<std::jthread> worker =
          startWorker([&walk, &found, &counts, i](std::stop_token) { walk.work(found[i], counts[i]); });
      if (!worker) break;
      workers.push_back(std::move(*worker));
      ++walkers;
    }
    walk.work(found[0], counts[0]);
  }
  for (std::size_t i = 0; i < walkers; ++i) {
    visited += counts[i];
    for (std::string& h : found[i]) hits.push_back(std::move(h));
  }
  return static_cast<int>(walkers);
}

}  // namespace

bool findFiles(const std::string& root, const std::string& name, const std::string& outFile, SearchStats* stats) {
  FileDescriptor out(::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!out.isOpen()) return false;

  int threads = 1;
  std::vector<std::string> hits;
  std::size_t visited = 0;

  const std::string prefix = rootPrefix(root);
  // A name with a separator names no file; a root below /proc, /sys or /dev is not walked.
  const bool searchable = !name.empty() && name.find('/') == std::string::npos &&
                          !search::excludedDirectory(prefix.empty() ? "/" : prefix);
  // The root itself may be given through a link; below it nothing is followed.
  const char* rootPath = prefix.empty() ? "/" : prefix.c_str();
  const FileDescriptor rootFd(searchable ? ::open(rootPath, O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1);
  struct stat rootStat {};
  if (rootFd.isOpen() && ::fstat(rootFd.get(), &rootStat) == 0) {
    Walk walk(rootStat.st_dev, search::foldName(name));
    walk.enterRoot(rootStat.st_ino);
    std::vector<char> block(64 * 1024);
    std::vector<std::string> first;
    walk.read(rootFd.get(), prefix, block, first, hits, visited);
    walk.seed(std::move(first));
    threads = walkInPool(walk, poolSize(), hits, visited);
  }

  std::string text;
  for (const std::string& h : rankedHits(std::move(hits))) text.append(h).append("\r\n");

  if (stats) {
    stats->entriesVisited = visited;
    stats->threads = threads;
  }
  int error = writeAll(out.get(), text.data(), text.size());
  if (const int closed = out.close(); error == 0) error = closed;
  if (error != 0) errno = error;
  return error == 0;
}

}  // namespace rt
