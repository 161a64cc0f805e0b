// The looks at a folder's pictures, on a thread of their own and a few helpers.
#include "thumbs/looks.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "runtime/dir_entries.h"
#include "runtime/listing_names.h"
#include "runtime/posix_io.h"
#include "runtime/worker_thread.h"
#include "thumbs/pool.h"

namespace thumbs {

namespace {

// Fewer looks than this are not worth another thread's start; more threads than kMostThreads
// gain nothing on one folder.
constexpr std::size_t kLooksPerThread = 256;
constexpr std::size_t kMostThreads = 8;
constexpr std::size_t kEntryBlock = 64 * 1024;

Seen lookAt(int folderFd, const char* name) {
  Seen seen;
  struct stat st {};
  if (::fstatat(folderFd, name, &st, 0) != 0) {
    seen.error = errno;
    return seen;
  }
  seen.regular = S_ISREG(st.st_mode);
  seen.size = st.st_size;
  seen.mtimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return seen;
}

}  // namespace

struct FolderLooks::State {
  std::string folder;
  std::function<bool(std::string_view)> wanted;
  std::vector<std::string> pictures;               // byNames: the pictures asked for
  std::unordered_set<std::string_view> wantedNames;  // of `pictures`

  bool done = false;
  bool read = false;
  std::vector<std::string> names;  // every entry of the folder, as read
  std::vector<Seen> seen;          // the looks, in the order of `looked`
  std::vector<std::size_t> looked;  // the indexes in `names` of the names looked at
  std::unordered_map<std::string_view, std::ptrdiff_t> index;  // name: its look, or -1
  std::optional<std::jthread> worker;

  // Reads the folder, then looks at each name wanted, the looks split among a few threads.
  void run() {
    const rt::FileDescriptor fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.isOpen()) return;  // nothing known: the run looks for itself
    std::vector<char> block(kEntryBlock);
    const int error = rt::forEachEntry(fd.get(), block, [&](const char* name, std::size_t n, unsigned char) {
      const std::string_view entry(name, n);
      if (entry != "." && entry != "..") names.emplace_back(entry);
    });
    if (error != 0) {
      names.clear();
      return;
    }
    for (std::size_t i = 0; i < names.size(); ++i)
      if (wanted(names[i])) looked.push_back(i);
    seen.resize(looked.size());
    lookInParallel(fd.get());
    index.reserve(names.size());
    for (const std::string& name : names) index.emplace(name, -1);
    for (std::size_t k = 0; k < looked.size(); ++k) index[names[looked[k]]] = static_cast<std::ptrdiff_t>(k);
    read = true;
  }

  void lookInParallel(int folderFd) {
    const std::size_t most = std::min<std::size_t>(kMostThreads, static_cast<std::size_t>(processorCount()));
    const std::size_t threads = std::clamp<std::size_t>(looked.size() / kLooksPerThread, 1, most);
    auto lookRange = [&](std::size_t from, std::size_t to) {
      // "." of an open folder is that folder, with a descriptor of this thread's own.
      const rt::FileDescriptor own(::openat(folderFd, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
      const int at = own.isOpen() ? own.get() : folderFd;
      for (std::size_t k = from; k < to; ++k) seen[k] = lookAt(at, names[looked[k]].c_str());
    };
    std::vector<std::jthread> helpers;
    for (std::size_t t = 1; t < threads; ++t) {
      const std::size_t from = looked.size() * t / threads, to = looked.size() * (t + 1) / threads;
      std::optional<std::jthread> helper = rt::startWorker([&lookRange, from, to, here = ::sched_getcpu()](std::stop_token) {
        rt::leaveCpu(here);
        lookRange(from, to);
      });
      if (helper) helpers.push_back(std::move(*helper));
      else lookRange(from, to);  // no thread to be had: looked at here
    }
    lookRange(0, looked.size() / threads);
  }  // the helpers are joined as they go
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

std::unique_ptr<FolderLooks> FolderLooks::byMask(const std::string& folder, const std::string& mask) {
  auto state = std::make_unique<State>();
  state->folder = folder;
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

const Seen* FolderLooks::find(std::string_view name) {
  wait();
  const auto at = state_->index.find(name);
  if (at == state_->index.end() || at->second < 0) return nullptr;
  return &state_->seen[static_cast<std::size_t>(at->second)];
}

bool FolderLooks::read() {
  wait();
  return state_->read;
}

bool FolderLooks::held(std::string_view name) {
  wait();
  return state_->index.contains(name);
}

}  // namespace thumbs
