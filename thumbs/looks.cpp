// The looks at a folder's pictures, on a thread of their own and a few helpers.
#include "thumbs/looks.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <latch>
#include <optional>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "runtime/dir_entries.h"
#include "runtime/listing_names.h"
#include "runtime/posix_io.h"
#include "runtime/interpreter.h"
#include "runtime/worker_thread.h"
#include "thumbs/pool.h"
#include "thumbs/thumbnails.h"

namespace thumbs {

namespace {

// Fewer looks than this are not worth another thread's start; more threads than kMostThreads
// gain nothing on one folder.
constexpr std::size_t kLooksPerThread = 256;
constexpr std::size_t kMostThreads = 8;
constexpr std::size_t kEntryBlock = 64 * 1024;

// The store's manifest file as it was read: another file, or this one changed, differs in one.
struct FileStamp {
  std::uint64_t device = 0, inode = 0;
  std::int64_t size = 0, mtimeNs = 0, ctimeNs = 0;
  bool operator==(const FileStamp&) const = default;
};

std::optional<FileStamp> stampOf(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::nullopt;
  return FileStamp{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), st.st_size,
                   rt::nanoseconds(st.st_mtim), rt::nanoseconds(st.st_ctim)};
}

}  // namespace

Seen lookAt(int folderFd, const char* name) {
  Seen seen;
  struct stat st {};
  if (::fstatat(folderFd, name, &st, 0) != 0) {
    seen.error = errno;
    return seen;
  }
  seen.regular = S_ISREG(st.st_mode);
  seen.size = st.st_size;
  seen.mtimeNs = rt::nanoseconds(st.st_mtim);
  return seen;
}

struct FolderLooks::State {
  std::string folder;
  std::function<bool(std::string_view)> wanted;
  std::string listingPattern;  // byListing: the listing's path and mask
  std::vector<std::string> pictures;               // byNames: the pictures asked for
  std::unordered_set<std::string_view> wantedNames;  // of `pictures`
  std::size_t mostThreads = kMostThreads;

  bool done = false;
  bool read = false;
  std::vector<std::string> names;  // every entry of the folder, as read
  rt::Listing looked;              // the names wanted, in the listing's order
  std::vector<Seen> seen;          // the look at each of `looked`
  std::size_t next = 0;            // where in `looked` the next name asked for is likely to be
  std::unordered_map<std::string_view, std::ptrdiff_t> index;  // name: its look, or -1; made when first wanted
  std::optional<FileStamp> manifestStamp;
  std::optional<ParsedManifest> manifest;
  std::optional<std::jthread> worker;
  bool listed = false;        // `looked` is the listing of listingPattern, whole
  std::optional<FolderStamp> listedStamp;  // the folder's while it was listed
  std::latch listingRead{1};  // counted down once the listing is there, or will not be

  // Reads the folder, then looks at each name wanted, the looks split among a few threads,
  // and reads the store's manifest meanwhile.
  void run() {
    struct CountDown {
      std::latch& latch;
      bool done = false;
      void now() {
        if (!std::exchange(done, true)) latch.count_down();
      }
      ~CountDown() { now(); }
    } listingThere{listingRead};
    // The picture folder by path as the scheme names it, followed as the store's own open
    // follows it (a link to an album is the user's to make); it is only read. The store inside
    // it is opened from this descriptor without following a link (readManifestAhead).
    const rt::FileDescriptor fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.isOpen()) return;  // nothing known: the run looks for itself
    // The manifest is read on a helper of its own meanwhile: for a folder of thousands it takes
    // about as long as the listing and the looks together. Joined before `fd` closes.
    const int folderFd = fd.get(), here = ::sched_getcpu();
    const std::optional<std::jthread> manifestReader = rt::startWorker([this, folderFd, here](std::stop_token) {
      rt::leaveCpu(here);
      readManifestAhead(folderFd);
    });
    const bool listedAhead = !listingPattern.empty() && listAhead();
    listingThere.now();  // there, or not to be: the command lists for itself
    if (!listedAhead && !readByMask(folderFd)) return;
    seen.resize(looked.size());
    lookInParallel(folderFd);
    if (!manifestReader) readManifestAhead(folderFd);  // no thread to be had: read here
    read = true;
  }

  // The listing of listingPattern, with every entry of the folder, when it lists `folder` and
  // the folder has settled: whether it changed after it was listed (this command writes its
  // pages and listings into folders too) is then told by its stamp alone.
  bool listAhead() {
    const std::optional<FolderStamp> before = folderStampAt(folder);
    if (!before || !settled(*before)) return false;
    rt::Listing listing;
    const rt::ListingResult result =
        rt::listAhead(listingPattern, listing, [this](std::string_view entry) { names.emplace_back(entry); });
    if (!result.ok() || result.folderMissing || result.folder != (folder.empty() ? "." : folder) ||
        folderStampAt(folder) != before) {
      names.clear();
      return false;
    }
    looked = std::move(listing);
    listed = true;
    listedStamp = before;
    return true;
  }

  // Every entry of the folder, and the names `wanted` takes in the listing's order.
  bool readByMask(int folderFd) {
    std::vector<char> block(kEntryBlock);
    const int error = rt::forEachEntry(folderFd, block, [&](const char* name, std::size_t n, unsigned char) {
      const std::string_view entry(name, n);
      if (entry != "." && entry != "..") names.emplace_back(entry);
    });
    if (error != 0) {
      names.clear();
      return false;
    }
    for (const std::string& name : names)
      if (wanted(name)) looked.add(name);
    looked.sort();
    return true;
  }

  void lookInParallel(int folderFd) {
    const std::size_t most = std::min<std::size_t>(mostThreads, static_cast<std::size_t>(processorCount()));
    const std::size_t threads = std::clamp<std::size_t>(looked.size() / kLooksPerThread, 1, most);
    auto lookRange = [&](std::size_t from, std::size_t to) {
      // "." of an open folder is that folder, with a descriptor of this thread's own.
      const rt::FileDescriptor own(::openat(folderFd, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
      const int at = own.isOpen() ? own.get() : folderFd;
      std::string name;
      for (std::size_t k = from; k < to; ++k) seen[k] = lookAt(at, name.assign(looked[k]).c_str());
    };
    std::vector<std::jthread> helpers;
    for (std::size_t t = 1; t < threads; ++t) {
      const std::size_t from = looked.size() * t / threads, to = looked.size() * (t + 1) / threads;
      const int here = ::sched_getcpu();
      std::optional<std::jthread> helper = rt::startWorker([&lookRange, from, to, here](std::stop_token) {
        rt::leaveCpu(here);
        lookRange(from, to);
      });
      if (helper) helpers.push_back(std::move(*helper));
      else lookRange(from, to);  // no thread to be had: looked at here
    }
    lookRange(0, looked.size() / threads);
  }  // the helpers are joined as they go

  // The manifest as it is now, without the store's lock: it is taken only if the store still
  // holds the same file once the run has the lock.
  void readManifestAhead(int folderFd) {
    const std::string store(kFolder);
    const rt::FileDescriptor storeFd(
        ::openat(folderFd, store.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!storeFd.isOpen()) return;
    const std::string name(kManifestName);
    const rt::FileDescriptor file(::openat(storeFd.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!file.isOpen() || !(manifestStamp = stampOf(file.get()))) return;
    manifest = readManifestFrom(file.get());
  }

  const Seen* find(std::string_view name) {
    // Asked for in the listing's order, each name is at `next` or a little after it.
    for (std::size_t k = next; k < std::min(next + 4, looked.size()); ++k)
      if (looked[k] == name) {
        next = k + 1;
        return &seen[k];
      }
    indexNames();
    const auto at = index.find(name);
    return at == index.end() || at->second < 0 ? nullptr : &seen[static_cast<std::size_t>(at->second)];
  }

  void indexNames() {
    if (!index.empty() || names.empty()) return;
    index.reserve(names.size());
    for (const std::string& name : names) index.emplace(name, -1);
    for (std::size_t k = 0; k < looked.size(); ++k) index[looked[k]] = static_cast<std::ptrdiff_t>(k);
  }
};

FolderLooks::FolderLooks(std::unique_ptr<State> state) : state_(std::move(state)) {
  State* s = state_.get();
  const int starter = ::sched_getcpu();
  s->worker = rt::startWorker([s, starter](std::stop_token) {
    rt::leaveCpu(starter);
    s->run();
  });
  // Without a thread the looks are made when first asked for.
}

FolderLooks::~FolderLooks() = default;

std::unique_ptr<FolderLooks> FolderLooks::byMask(const std::string& folder, const std::string& mask, int threads) {
  auto state = std::make_unique<State>();
  state->folder = folder;
  if (threads > 0) state->mostThreads = static_cast<std::size_t>(threads);
  state->wanted = [mask](std::string_view name) { return rt::maskMatches(mask, name); };
  return std::unique_ptr<FolderLooks>(new FolderLooks(std::move(state)));
}

std::unique_ptr<FolderLooks> FolderLooks::byListing(const std::string& folder, const std::string& pathAndMask,
                                                   int threads) {
  auto state = std::make_unique<State>();
  state->folder = folder;
  state->listingPattern = pathAndMask;
  if (threads > 0) state->mostThreads = static_cast<std::size_t>(threads);
  const std::size_t cut = pathAndMask.find_last_of("/\\");
  const std::string mask = cut == std::string::npos ? pathAndMask : pathAndMask.substr(cut + 1);
  state->wanted = [mask](std::string_view name) { return rt::maskMatches(mask, name); };
  return std::unique_ptr<FolderLooks>(new FolderLooks(std::move(state)));
}

std::unique_ptr<FolderLooks> FolderLooks::byNames(const std::string& folder, const std::vector<std::string>& pictures) {
  auto state = std::make_unique<State>();
  state->folder = folder;
  state->pictures = pictures;
  state->wantedNames.insert(state->pictures.begin(), state->pictures.end());
  State* s = state.get();
  state->wanted = [s](std::string_view name) { return s->wantedNames.contains(name); };
  return std::unique_ptr<FolderLooks>(new FolderLooks(std::move(state)));
}

void FolderLooks::wait() {
  if (state_->done) return;
  if (state_->worker) state_->worker->join();
  else state_->run();
  state_->done = true;
}

const rt::Listing* FolderLooks::listing() {
  if (state_->listingPattern.empty()) return nullptr;
  if (state_->worker) state_->listingRead.wait();
  else wait();
  // Taken only while the folder is as it was listed.
  if (!state_->listed || folderStampAt(state_->folder) != state_->listedStamp) return nullptr;
  return &state_->looked;
}

const Seen* FolderLooks::find(std::string_view name) {
  wait();
  return state_->read ? state_->find(name) : nullptr;
}

bool FolderLooks::read() {
  wait();
  return state_->read;
}

bool FolderLooks::held(std::string_view name) {
  wait();
  state_->indexNames();
  return state_->index.contains(name);
}

std::optional<ParsedManifest> FolderLooks::manifestIfSame(int storeFd) {
  wait();
  if (!state_->manifest) return std::nullopt;
  std::optional<ParsedManifest> taken = std::exchange(state_->manifest, std::nullopt);
  const std::string name(kManifestName);
  const rt::FileDescriptor file(::openat(storeFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!file.isOpen() || stampOf(file.get()) != state_->manifestStamp) return std::nullopt;
  return taken;
}

}  // namespace thumbs
