// The thumbnail run: the store opened and locked, what is current, what is to be made, the
// pool making it, the manifest written and what is no longer wanted removed.
#include "thumbs/thumbnails.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "runtime/posix_io.h"
#include "runtime/search_rules.h"
#include "thumbs/looks.h"
#include "thumbs/manifest.h"
#include "thumbs/pool.h"
#include "thumbs/store.h"

namespace thumbs {

namespace {

constexpr std::size_t kLongestName = 255;
constexpr std::string_view kTooLarge = "too large";

std::string failureText(const std::string& what, int error) { return what + ": " + std::strerror(error); }

// A name that can be given a thumbnail: a plain name of the folder, on one line (jobs and the
// manifest hold a name a line), whose thumbnail's name still fits in a directory entry and is
// not taken for a temporary file.
bool canHaveThumbnail(const std::string& name) {
  // Two searches for one byte each (find_first_of would search its set for every byte).
  return !name.empty() && name.find('/') == std::string::npos && name.find('\n') == std::string::npos &&
         name != "." && name != ".." && !name.starts_with(kTemporaryPrefix) && name.size() + 4 <= kLongestName;
}

Made madeOf(const std::string& extension) { return extension == "png" ? Made::Png : Made::Jpeg; }

std::string boxText(Box box) { return std::to_string(box.width) + " by " + std::to_string(box.height); }

// The pictures' folder, opened once, for the pictures its looks did not take: each is looked
// up from it, not through its whole path again.
class PictureFolder {
 public:
  // By path as the scheme names it, as the store's own open takes it; nothing is written here.
  explicit PictureFolder(const std::string& folder)
      : fd_(::open(folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)) {}
  Seen look(const std::string& name) const { return lookAt(fd_.get(), name.c_str()); }
  bool gone(const std::string& name) const {
    struct stat st {};
    return ::fstatat(fd_.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
  }

 private:
  rt::FileDescriptor fd_;
};

// Removes `entry`'s thumbnail from its box folder; never follows a link (unlinkat removes the
// name itself). Returns its size, 0 when it was not there.
std::int64_t removeThumbnail(Store& store, const Entry& entry, bool dryRun) {
  if (entry.made == Made::Kept) return 0;
  const int folder = store.folder(entry.box, false);
  if (folder < 0) return 0;
  const std::string name = thumbnailName(entry.picture, entry.made);
  struct stat st {};
  if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return 0;
  if (!dryRun && ::unlinkat(folder, name.c_str(), 0) != 0) return 0;
  return st.st_size;
}

// Whether `entry`'s thumbnail is in its box folder, a file of its own.
bool thumbnailThere(Store& store, const Entry& entry) {
  if (entry.made == Made::Kept) return false;
  const int folder = store.folder(entry.box, false);
  struct stat st {};
  return folder >= 0 &&
         ::fstatat(folder, thumbnailName(entry.picture, entry.made).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISREG(st.st_mode);
}

using Key = std::pair<std::string, std::string>;  // box folder, picture

// What the runs planned so far would leave in one store: its manifest, and the thumbnails
// they would make.
struct Left {
  bool read = false;  // the manifest was read (and the older files counted) by a first plan
  Manifest entries;
  FolderStamps folders;
  std::set<Key> made;
};


// Temporary files of ours left by a run that was killed, in the store and its box folders;
// called with the lock held, so no run is writing one.
void removeStaleTemporaries(Store& store, const std::vector<std::string>& boxes) {
  auto clean = [](int fd) {
    if (fd < 0) return;
    for (const Store::Name& n : Store::namesIn(fd))
      if (n.regular && n.name.starts_with(kTemporaryPrefix)) ::unlinkat(fd, n.name.c_str(), 0);
  };
  clean(store.fd());
  for (const std::string& box : boxes) clean(store.folder(box, false));
}

// What a store holds of a picture, the manifest's entries, looked at once for each picture.
class ThumbnailRun {
 public:
  // `ahead`, when given, holds the looks at the folder's pictures started before the run.
  ThumbnailRun(const std::string& pictureFolder, const std::vector<std::string>& pictures,
               const std::vector<Box>& boxes, Progress& progress, FolderLooks* ahead = nullptr)
      : pictureFolder_(pictureFolder), pictures_(pictures), boxes_(boxes), progress_(progress),
        folder_(pictureFolder), looks_(ahead) {
    outcome_.boxes = boxes;
    outcome_.byBox.resize(boxes.size());
    for (auto& box : outcome_.byBox) {
      box.resize(pictures.size());
      for (std::size_t i = 0; i < pictures.size(); ++i) box[i].picture = pictures[i];
    }
  }

  // What go() would make and remove, from the store as `left` says the runs planned before
  // left it; `left` then says what this run would leave. Makes, removes and locks nothing.
  Plan plan(Left& left) {
    Plan plan;
    if (std::all_of(boxes_.begin(), boxes_.end(), [](Box b) { return b.makesNothing(); })) return plan;
    startLooking();
    const bool there = store_.open(pictureFolder_, false);
    if (!there && !store_.failure().empty()) {
      plan.failure = store_.failure();
      return plan;
    }
    if (!left.read) {
      left.read = true;
      if (there) {
        // The one the looks read ahead, when the store still holds it: a plan takes no lock.
        std::optional<ParsedManifest> ahead = looks_->manifestIfSame(store_.fd());
        ParsedManifest read = ahead ? std::move(*ahead) : readManifest(store_.fd());
        left.entries = std::move(read.entries);
        left.folders = std::move(read.folders);
        for (const std::string& name : read.olderFiles) {
          struct stat st {};
          if (::fstatat(store_.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            ++plan.toRemove;
        }
      }
    }
    entries_ = std::move(left.entries);
    folders_ = std::move(left.folders);
    planned_ = &left.made;
    lookAtPictures();
    forgetChangedAndGone();
    for (std::size_t b = 0; b < boxes_.size(); ++b) decide(b);
    std::set<Key> remade;
    for (const auto& [b, i] : jobs_) {
      const Seen& seen = seen_[i];
      Key key(boxFolder(boxes_[b]), pictures_[i]);
      remade.insert(key);
      entries_.insert_or_assign(key, Entry{key.first, key.second, seen.size, seen.mtimeNs, Made::Jpeg, 0, 0});
      left.made.insert(std::move(key));
    }
    plan.toMake = static_cast<int>(jobs_.size());
    for (const Entry& entry : removed_) {
      Key key(entry.box, entry.picture);
      if (remade.contains(key)) continue;
      if (left.made.erase(key) > 0 || (there && thumbnailThere(store_, entry))) ++plan.toRemove;
    }
    left.entries = std::move(entries_);
    left.folders = std::move(folders_);
    return plan;
  }

  Outcome go() {
    if (std::all_of(boxes_.begin(), boxes_.end(), [](Box b) { return b.makesNothing(); })) {
      keepAllFor(boxes_.empty() ? Box{} : boxes_.front());
      return finish();
    }
    startLooking();
    if (!store_.open(pictureFolder_)) {
      outcome_.failure = store_.failure();
      return outcome_;
    }
    if (!takeLock()) return outcome_;
    std::optional<ParsedManifest> ahead = looks_->manifestIfSame(store_.fd());
    ParsedManifest read = ahead ? std::move(*ahead) : readManifest(store_.fd());
    entries_ = std::move(read.entries);  // changed in place; changed_ says whether to write it
    folders_ = std::move(read.folders);
    lookAtPictures();
    forgetChangedAndGone();
    for (std::size_t b = 0; b < boxes_.size(); ++b) decide(b);
    makeJobs();
    record(read.olderFiles);
    return finish();
  }

 private:
  // The looks at the pictures, in the background while the store is opened, locked and its
  // manifest read; unless the command started them before it listed the folder.
  void startLooking() {
    if (looks_ == nullptr) looks_ = (own_ = FolderLooks::byNames(pictureFolder_, pictures_)).get();
  }

  bool takeLock() {
    const std::string notice = "Waiting for another run on " + folderShown() + "...";
    bool waited = false;
    const bool held = store_.lock([&] {
      waited = true;
      return progress_.waiting(notice);
    });
    // Looks from before a wait are out of date: the pictures are looked at again.
    if (held && waited) looks_ = (own_ = FolderLooks::byNames(pictureFolder_, pictures_)).get();
    if (!held) {
      if (store_.failure().empty()) outcome_.stopped = true;
      else outcome_.failure = store_.failure();
    }
    return held;
  }

  std::string folderShown() const { return pictureFolder_.empty() ? std::string("./") : pictureFolder_; }

  void keepAllFor(Box box) {
    for (auto& thumbnails : outcome_.byBox)
      for (Thumbnail& t : thumbnails) {
        t.state = State::Kept;
        t.why = "no thumbnails for a box of " + boxText(box);
      }
  }

  void lookAtPictures() {
    seen_.resize(pictures_.size());
    candidate_.assign(pictures_.size(), false);
    byName_.reserve(pictures_.size());
    for (std::size_t i = 0; i < pictures_.size(); ++i) {
      if (!(candidate_[i] = canHaveThumbnail(pictures_[i]))) continue;
      const Seen* seen = looks_->find(pictures_[i]);
      seen_[i] = seen != nullptr ? *seen : folder_.look(pictures_[i]);
      byName_.push_back(i);
    }
    // In the manifest's order, so that a box's entries and the pictures are matched in one pass
    // (names alike in case, as cameras give them, are in that order already).
    const auto byBytes = [this](std::size_t a, std::size_t b) { return pictures_[a] < pictures_[b]; };
    if (!std::is_sorted(byName_.begin(), byName_.end(), byBytes))
      std::stable_sort(byName_.begin(), byName_.end(), byBytes);
  }

  // Matches the entries of one box, met in the manifest's order (by picture name), with the
  // pictures listed: each call gives the first index in byName_ of a picture of that name, or
  // byName_.size() when none is listed.
  class Matcher {
   public:
    explicit Matcher(const ThumbnailRun& run) : run_(run) {}
    std::size_t at(const std::string& picture) {
      const auto& names = run_.pictures_;
      const auto& order = run_.byName_;
      for (; next_ < order.size(); ++next_) {
        const int order3 = names[order[next_]].compare(picture);  // one comparison a step
        if (order3 == 0) return next_;
        if (order3 > 0) break;
      }
      return order.size();
    }

   private:
    const ThumbnailRun& run_;
    std::size_t next_ = 0;
  };

  // Whether the picture of an entry this run does not list has gone from the folder.
  bool gone(const std::string& picture) {
    return looks_->read() ? !looks_->held(picture) : folder_.gone(picture);
  }

  // A thumbnail of any box whose picture changed or is gone is no longer right: its entry
  // goes, and its file with it once the manifest no longer names it.
  void forgetChangedAndGone() {
    std::string box;  // a copy: the entry it came from may go
    std::optional<Matcher> matcher;
    for (auto it = entries_.begin(); it != entries_.end();) {
      const Entry& entry = it->second;
      if (!matcher || box != it->first.first) {
        box = it->first.first;
        matcher.emplace(*this);  // each box's entries start again from the first name
      }
      const std::size_t listed = matcher->at(entry.picture);
      bool wrong;
      if (listed < byName_.size()) {
        const Seen& seen = seen_[byName_[listed]];
        wrong = seen.error == 0 && (!seen.regular || seen.size != entry.size || seen.mtimeNs != entry.mtimeNs);
        wrong = wrong || seen.error == ENOENT;
      } else {
        wrong = gone(entry.picture);
      }
      if (wrong) {
        removed_.push_back(entry);
        it = entries_.erase(it);
        changed_ = true;
      } else {
        ++it;
      }
    }
  }

  void decide(std::size_t b) {
    const Box box = boxes_[b];
    std::vector<Thumbnail>& thumbnails = outcome_.byBox[b];
    if (box.makesNothing()) {
      for (Thumbnail& t : thumbnails) t.why = "no thumbnails for a box of " + boxText(box);
      return;
    }
    const std::string name = boxFolder(box);
    checkBoxFolder(name);
    // Each listed picture's entry of this box, found in one pass through the box's entries.
    std::vector<const Entry*> entryOf(pictures_.size(), nullptr);
    Matcher matcher(*this);
    for (auto it = firstOfBox(name); it != entries_.end() && it->first.first == name; ++it) {
      const std::string& picture = it->second.picture;
      for (std::size_t k = matcher.at(picture); k < byName_.size() && pictures_[byName_[k]] == picture; ++k)
        entryOf[byName_[k]] = &it->second;
    }
    for (std::size_t i = 0; i < pictures_.size(); ++i) {
      Thumbnail& thumbnail = thumbnails[i];
      if (!candidate_[i]) continue;  // Kept, and not recorded
      const Seen& seen = seen_[i];
      if (seen.error != 0) {
        thumbnail.state = State::Retry;
        thumbnail.why = std::strerror(seen.error);
        continue;
      }
      if (!seen.regular) continue;
      if (const Entry* entry = entryOf[i]) {
        if (entry->made == Made::Kept) continue;  // the same picture as it was: kept again
        show(thumbnail, *entry, State::Current);  // its file is there, or a run planned before makes it
        continue;
      }
      jobs_.push_back({b, i});
    }
  }

  Manifest::iterator firstOfBox(const std::string& name) {
    return entries_.lower_bound(std::make_pair(name, std::string()));
  }

  // Sees that every thumbnail the manifest names in the box folder `name` is there: the
  // entries of those that are not (or are not files) go, to be made when they are wanted.
  // The folder is read only when its stamp differs from the one the manifest recorded, which
  // a run records as it reads the folder when the folder did not change while it was read
  // and its last change has settled.
  void checkBoxFolder(const std::string& name) {
    const int folder = store_.folder(name, false);
    const std::optional<FolderStamp> before = folderStampOf(folder);
    const auto recorded = folders_.find(name);
    if (before && recorded != folders_.end() && recorded->second == *before) return;
    std::unordered_set<std::string> present;
    if (folder >= 0)
      for (Store::Name& n : Store::namesIn(folder)) {
        if (n.name.starts_with(kTemporaryPrefix)) staleIn_.insert(name);
        if (n.regular) present.insert(std::move(n.name));
      }
    for (auto it = firstOfBox(name); it != entries_.end() && it->first.first == name;) {
      const Entry& entry = it->second;
      const bool backed = entry.made == Made::Kept || present.contains(thumbnailName(entry.picture, entry.made)) ||
                          (planned_ != nullptr && planned_->contains(it->first));
      if (backed) {
        ++it;
        continue;
      }
      it = entries_.erase(it);
      changed_ = true;
    }
    const std::optional<FolderStamp> after = folderStampOf(folder);
    if (before && after == before && settled(*after)) {
      folders_.insert_or_assign(name, *after);
      changed_ = true;
    } else if (recorded != folders_.end()) {
      folders_.erase(recorded);
      changed_ = true;
    }
  }

  void show(Thumbnail& thumbnail, const Entry& entry, State state) {
    thumbnail.state = state;
    // "CRVTHUMB/160x120/name.jpg.jpg", put together in place: one of these for each picture.
    std::string& file = thumbnail.file;
    file.clear();
    file.reserve(kFolder.size() + entry.box.size() + entry.picture.size() + 6);
    file.append(kFolder).append(1, '/').append(entry.box).append(1, '/').append(entry.picture);
    file.append(thumbnailExtension(entry.made));
    thumbnail.width = entry.width;
    thumbnail.height = entry.height;
  }

  void makeJobs() {
    if (jobs_.empty()) return;
    std::vector<Job> jobs;
    jobs.reserve(jobs_.size());
    for (const auto& [b, i] : jobs_) {
      const std::string name = boxFolder(boxes_[b]);
      if (store_.folder(name, true) < 0) {
        outcome_.failure = failureText("Cannot make the folder " + rt::joinPath(store_.path(), name), errno);
        return;
      }
      jobs.push_back({rt::joinPath(pictureFolder_, pictures_[i]), name + "/" + pictures_[i], boxes_[b].width,
                      boxes_[b].height});
    }
    const int total = static_cast<int>(jobs.size());
    int done = 0;
    if (!progress_.step(0, total)) {
      outcome_.stopped = true;
      return;
    }
    PoolCalls calls;
    calls.answered = [&](std::size_t job, const Answer& answer) {
      if (answer.kind == AnswerKind::Failed) {
        outcome_.failure = answer.detail;
        return false;
      }
      took(jobs_[job], answer);
      return progress_.step(++done, total);
    };
    calls.waiting = [&] { return progress_.step(done, total); };
    const std::string program = thumbnailerPath();
    // Run for every picture folder the user makes pages of: never a program someone else could change.
    if (rt::search::trustedPath(program, rt::search::currentUser()).othersCanChange()) {
      outcome_.failure = "Not run: " + program + " can be changed by another user";
      return;
    }
    const int workers = processorCount();
    calls.storeFd = store_.fd();
    calls.memoryLimit = workerMemoryLimit(workers);
    const PoolRun run = runJobs(program, jobs, workers, calls);
    if (outcome_.failure.empty()) outcome_.failure = run.failure;
    outcome_.stopped = run.stopped && outcome_.failure.empty();
  }

  void took(std::pair<std::size_t, std::size_t> job, const Answer& answer) {
    const auto [b, i] = job;
    Thumbnail& thumbnail = outcome_.byBox[b][i];
    if (answer.kind == AnswerKind::Retry) {
      thumbnail.state = State::Retry;
      thumbnail.why = answer.detail;
      return;
    }
    const Seen& seen = seen_[i];
    Entry entry{boxFolder(boxes_[b]), pictures_[i], seen.size, seen.mtimeNs, Made::Kept, 0, 0};
    if (answer.kind == AnswerKind::Made) {
      entry.made = madeOf(answer.detail);
      entry.width = answer.width;
      entry.height = answer.height;
      show(thumbnail, entry, State::Made);
    } else {
      thumbnail.state = State::Kept;
      thumbnail.why = answer.detail;
    }
    // The thumbnail of the other type made before goes once the manifest names this one.
    const auto key = std::make_pair(entry.box, entry.picture);
    if (const auto had = entries_.find(key); had != entries_.end() && had->second.made != entry.made)
      removed_.push_back(had->second);
    entries_.insert_or_assign(key, std::move(entry));
    changed_ = true;
  }

  // The manifest holds what is there now; then the files it no longer names go. A store whose
  // manifest cannot be written keeps the old one, and every file it names.
  void record(const std::vector<std::string>& olderFiles) {
    if (changed_ || !olderFiles.empty()) {
      // One sync of the store's file system makes every thumbnail whole on the disk before the
      // manifest names it.
      if (!jobs_.empty()) ::syncfs(store_.fd());
      if (const int error = writeManifest(store_.fd(), entries_, folders_); error != 0) {
        if (outcome_.failure.empty())
          outcome_.failure = failureText("Cannot write " + rt::joinPath(store_.path(), kManifestName), error);
        return;
      }
    }
    for (const Entry& entry : removed_)
      if (!entries_.contains(std::make_pair(entry.box, entry.picture)) ||
          entries_.at(std::make_pair(entry.box, entry.picture)).made != entry.made)
        removeThumbnail(store_, entry, false);
    for (const std::string& name : olderFiles) {
      struct stat st {};
      if (::fstatat(store_.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
        ::unlinkat(store_.fd(), name.c_str(), 0);
    }
    // A run that gave no jobs made no temporaries: only those seen as it looked are cleaned.
    std::vector<std::string> boxes;
    for (const Box box : boxes_)
      if (!box.makesNothing() && (!jobs_.empty() || staleIn_.contains(boxFolder(box)))) boxes.push_back(boxFolder(box));
    removeStaleTemporaries(store_, boxes);
  }

  Outcome finish() {
    for (const auto& thumbnails : outcome_.byBox)
      for (const Thumbnail& t : thumbnails) {
        switch (t.state) {
          case State::Made: ++outcome_.made; break;
          case State::Current: ++outcome_.current; break;
          case State::Kept: ++(t.why.starts_with(kTooLarge) ? outcome_.tooLarge : outcome_.kept); break;
          case State::Retry:
            if (outcome_.retry++ == 0) outcome_.firstRetry = t.why;
            break;
        }
      }
    return std::move(outcome_);
  }

  const std::string& pictureFolder_;
  const std::vector<std::string>& pictures_;
  const std::vector<Box>& boxes_;
  Progress& progress_;
  const std::set<Key>* planned_ = nullptr;  // a plan: the thumbnails that runs planned before it make
  const PictureFolder folder_;
  std::unique_ptr<FolderLooks> own_;  // looks this run started itself
  FolderLooks* looks_;                // the looks it takes
  Store store_;
  Outcome outcome_;
  bool changed_ = false;  // an entry was added, changed or removed since the manifest was read
  Manifest entries_;  // what the manifest is to say
  FolderStamps folders_;
  std::vector<Entry> removed_;  // entries whose thumbnails are to go
  std::vector<Seen> seen_;      // for each picture
  std::vector<bool> candidate_;     // for each picture: whether it can have a thumbnail
  std::vector<std::size_t> byName_;  // the indexes of those in pictures_, by name
  std::vector<std::pair<std::size_t, std::size_t>> jobs_;  // (box, picture) of each job
  std::set<std::string> staleIn_;  // box folders holding a temporary when the run looked
};

}  // namespace

std::string boxFolder(Box box) { return std::to_string(box.width) + "x" + std::to_string(box.height); }

const std::vector<Thumbnail>& Outcome::thumbnails() const {
  static const std::vector<Thumbnail> none;
  return byBox.empty() ? none : byBox.front();
}

Outcome makeThumbnails(const std::string& pictureFolder, const std::vector<std::string>& pictures,
                       const std::vector<Box>& boxes, Progress& progress, FolderLooks* ahead) {
  return ThumbnailRun(pictureFolder, pictures, boxes, progress, ahead).go();
}

struct Planner::Stores {
  std::map<std::string, Left> byFolder;  // by the picture folder's device and inode
};

Planner::Planner() : stores_(std::make_unique<Stores>()) {}
Planner::~Planner() = default;

Plan Planner::plan(const std::string& pictureFolder, const std::vector<std::string>& pictures,
                   const std::vector<Box>& boxes) {
  // "pics", "pics/" and "./pics" are one store; the folder is only told apart, never written.
  struct stat st {};
  const std::string key = ::stat(pictureFolder.empty() ? "." : pictureFolder.c_str(), &st) == 0
                              ? std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino)
                              : "path " + pictureFolder;
  struct Untold : Progress {
    bool step(int, int) override { return true; }
  } untold;  // a plan waits for nothing and has no steps to tell
  return ThumbnailRun(pictureFolder, pictures, boxes, untold).plan(stores_->byFolder[key]);
}

std::string summary(const Outcome& outcome) {
  std::size_t total = 0;
  for (const auto& thumbnails : outcome.byBox) total += thumbnails.size();
  if (!outcome.boxes.empty() &&
      std::all_of(outcome.boxes.begin(), outcome.boxes.end(), [](Box b) { return b.makesNothing(); }))
    return std::to_string(total) + (total == 1 ? " picture" : " pictures") +
           " kept as they are: no thumbnails for a box of " + boxText(outcome.boxes.front());
  std::string text = std::to_string(total) + (total == 1 ? " thumbnail: " : " thumbnails: ") +
                     std::to_string(outcome.made) + " made, " + std::to_string(outcome.current) + " current, " +
                     std::to_string(outcome.kept) + " kept as they are";
  if (outcome.tooLarge > 0) text += ", " + std::to_string(outcome.tooLarge) + " too large to read";
  if (outcome.retry > 0) text += ", " + std::to_string(outcome.retry) + " to retry: " + outcome.firstRetry;
  return text;
}

Pruned pruneStore(const std::string& pictureFolder, const std::vector<Box>& keep, bool dryRun, Progress& progress) {
  Pruned pruned;
  Store store;
  if (!store.open(pictureFolder, false)) {
    pruned.failure = store.failure();
    return pruned;
  }
  const std::string notice = "Waiting for another run on " + (pictureFolder.empty() ? "./" : pictureFolder) + "...";
  if (!store.lock([&] { return progress.waiting(notice); })) {
    pruned.failure = store.failure().empty() ? "gave up waiting for another run on " + store.path() : store.failure();
    return pruned;
  }
  std::set<std::string> kept;
  for (const Box box : keep) kept.insert(boxFolder(box));
  const PictureFolder folder(pictureFolder);
  ParsedManifest read = readManifest(store.fd());
  Manifest entries;
  std::vector<Entry> removed;
  std::set<std::string> boxesGone;
  for (auto& [key, entry] : read.entries) {
    const bool boxGone = !kept.contains(entry.box);
    if (boxGone || folder.gone(entry.picture)) {
      if (boxGone) boxesGone.insert(entry.box);
      removed.push_back(entry);
    } else {
      entries.emplace(key, entry);
    }
  }
  if (removed.empty()) return pruned;
  if (!dryRun) {
    for (const std::string& box : boxesGone) read.folders.erase(box);
    if (const int error = writeManifest(store.fd(), entries, read.folders); error != 0) {
      pruned.failure = failureText("Cannot write " + rt::joinPath(store.path(), kManifestName), error);
      return pruned;
    }
  }
  for (const Entry& entry : removed) {
    const std::int64_t bytes = removeThumbnail(store, entry, dryRun);
    if (entry.made != Made::Kept && bytes > 0) ++pruned.thumbnails;
    pruned.bytes += bytes;
  }
  pruned.boxes = static_cast<int>(boxesGone.size());
  if (!dryRun) {
    std::vector<std::string> boxes(boxesGone.begin(), boxesGone.end());
    removeStaleTemporaries(store, boxes);
    for (const std::string& box : boxes) ::unlinkat(store.fd(), box.c_str(), AT_REMOVEDIR);  // only when empty
  }
  return pruned;
}

}  // namespace thumbs
