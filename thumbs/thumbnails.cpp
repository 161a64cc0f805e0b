// The thumbnail run: what is current, what is to be made, the pool making it, the manifest
// written and what is no longer asked for removed.
#include "thumbs/thumbnails.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "runtime/posix_io.h"
#include "thumbs/manifest.h"
#include "thumbs/pool.h"

namespace thumbs {

namespace {

// Temporary files of ours (workers', the manifest's) begin so; a run finds none but those of a
// run that was killed.
constexpr std::string_view kTemporaryPrefix = ".crvtmp-";
constexpr std::size_t kLongestName = 255;

std::string failureText(const std::string& what, int error) { return what + ": " + std::strerror(error); }

// The names in `folder`, or nothing when it cannot be read.
std::unordered_set<std::string> namesIn(const std::string& folder) {
  std::unordered_set<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) names.insert(entry->d_name);
  ::closedir(dir);
  return names;
}

// Whether a file in the thumbnail folder is one this engine makes: a thumbnail (removed when
// no picture asked for has it) or a temporary file. Anything else there is left alone.
bool looksOurs(std::string_view name) {
  return name.starts_with(kTemporaryPrefix) || name.ends_with(".jpg") || name.ends_with(".png");
}

std::int64_t mtimeNs(const struct stat& st) {
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// A name that can be given a thumbnail: a plain name of the folder, on one line (jobs and the
// manifest hold a name a line), whose thumbnail's name still fits in a directory entry and is
// not taken for a temporary file.
bool canHaveThumbnail(const std::string& name) {
  return !name.empty() && name.find_first_of("/\n") == std::string::npos && name != "." && name != ".." &&
         !name.starts_with(kTemporaryPrefix) && name.size() + 4 <= kLongestName;
}

Made madeOf(const std::string& extension) { return extension == "png" ? Made::Png : Made::Jpeg; }

class ThumbnailRun {
 public:
  ThumbnailRun(const std::string& pictureFolder, const std::vector<std::string>& pictures, Box box,
               Progress& progress)
      : pictureFolder_(pictureFolder),
        folder_(rt::joinPath(pictureFolder, kFolder)),
        pictures_(pictures),
        box_(box),
        progress_(progress) {
    outcome_.thumbnails.resize(pictures.size());
    entries_.resize(pictures.size());
  }

  Outcome go() {
    if (box_.width < 1 || box_.height < 1) {
      outcome_.failure = "No thumbnails for a box of " + std::to_string(box_.width) + " by " + std::to_string(box_.height);
      return outcome_;
    }
    if (!makeFolder()) return outcome_;
    decide();
    makeJobs();
    record();
    count();
    return outcome_;
  }

 private:
  bool makeFolder() {
    if (::mkdir(folder_.c_str(), 0777) == 0 || errno == EEXIST) {
      struct stat st;
      if (::stat(folder_.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
      outcome_.failure = "Cannot make the folder " + folder_ + ": a file of that name is in the way";
      return false;
    }
    outcome_.failure = failureText("Cannot make the folder " + folder_, errno);
    return false;
  }

  // Current thumbnails and pictures kept before stay as they are; the rest become jobs.
  void decide() {
    read_ = readManifest(rt::joinPath(folder_, kManifestName));
    present_ = namesIn(folder_);
    const auto& manifest = read_;
    const auto& present = present_;
    // Each picture looked up from its folder, opened once, not through its whole path again.
    const rt::FileDescriptor pictures(
        ::open(pictureFolder_.empty() ? "." : pictureFolder_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    for (std::size_t i = 0; i < pictures_.size(); ++i) {
      const std::string& name = pictures_[i];
      Thumbnail& thumbnail = outcome_.thumbnails[i];
      thumbnail.picture = name;
      struct stat st;
      if (!canHaveThumbnail(name) || ::fstatat(pictures.get(), name.c_str(), &st, 0) != 0 || !S_ISREG(st.st_mode))
        continue;  // Kept, and not recorded: looked at again next time
      Entry& entry = entries_[i];
      entry = {name, static_cast<std::int64_t>(st.st_size), mtimeNs(st), box_.width, box_.height, Made::Kept};
      const auto old = manifest.find(name);
      if (old != manifest.end() && old->second.size == entry.size && old->second.mtimeNs == entry.mtimeNs) {
        const Entry& was = old->second;
        if (was.made == Made::Kept) {
          entry.boxWidth = was.boxWidth, entry.boxHeight = was.boxHeight;
          recorded_.push_back(i);
          continue;
        }
        if (was.boxWidth == box_.width && was.boxHeight == box_.height &&
            present.count(thumbnailName(name, was.made)) != 0) {
          entry.made = was.made;
          thumbnail.state = State::Current;
          thumbnail.file = rt::joinPath(kFolder, thumbnailName(name, was.made));
          recorded_.push_back(i);
          continue;
        }
      }
      jobIndex_.push_back(i);
    }
  }

  void makeJobs() {
    if (jobIndex_.empty()) return;
    std::vector<Job> jobs;
    jobs.reserve(jobIndex_.size());
    for (const std::size_t i : jobIndex_)
      jobs.push_back({rt::joinPath(pictureFolder_, pictures_[i]), rt::joinPath(folder_, pictures_[i]),
                      2 * box_.width, 2 * box_.height});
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
      took(jobIndex_[job], answer);
      return progress_.step(++done, total);
    };
    calls.waiting = [&] { return progress_.step(done, total); };
    const PoolRun run = runJobs(thumbnailerPath(), jobs, processorCount(), calls);
    if (outcome_.failure.empty()) outcome_.failure = run.failure;
    outcome_.stopped = run.stopped && outcome_.failure.empty();
  }

  void took(std::size_t i, const Answer& answer) {
    Entry& entry = entries_[i];
    recorded_.push_back(i);
    if (answer.kind != AnswerKind::Made) return;
    entry.made = madeOf(answer.detail);
    Thumbnail& thumbnail = outcome_.thumbnails[i];
    thumbnail.state = State::Made;
    thumbnail.file = rt::joinPath(kFolder, thumbnailName(entry.picture, entry.made));
  }

  // The manifest holds what is there now; every other file of ours in the folder goes.
  void record() {
    std::vector<Entry> entries;
    std::unordered_set<std::string> wanted;
    entries.reserve(recorded_.size());
    for (const std::size_t i : recorded_) {
      entries.push_back(entries_[i]);
      if (entries_[i].made != Made::Kept) wanted.insert(thumbnailName(entries_[i].picture, entries_[i].made));
    }
    // A run that changed nothing leaves the manifest as it is: no write, no sync.
    if (!jobIndex_.empty() || !sameAsRead(entries)) {
      if (const int error = writeManifest(rt::joinPath(folder_, kManifestName), entries); error != 0) {
        if (outcome_.failure.empty())
          outcome_.failure = failureText("Cannot write " + rt::joinPath(folder_, kManifestName), error);
        return;  // the old manifest stays, and so do the files it names
      }
      present_ = namesIn(folder_);
    }
    for (const std::string& name : present_)
      if (looksOurs(name) && wanted.count(name) == 0) ::unlink(rt::joinPath(folder_, name).c_str());
  }

  bool sameAsRead(const std::vector<Entry>& entries) const {
    if (entries.size() != read_.size()) return false;
    return std::all_of(entries.begin(), entries.end(), [this](const Entry& e) {
      const auto was = read_.find(e.picture);
      return was != read_.end() && was->second == e;
    });
  }

  void count() {
    for (Thumbnail& thumbnail : outcome_.thumbnails) {
      if (thumbnail.state == State::Made) ++outcome_.made;
      else if (thumbnail.state == State::Current) ++outcome_.current;
      else ++outcome_.kept;
    }
  }

  const std::string& pictureFolder_;
  const std::string folder_;
  const std::vector<std::string>& pictures_;
  const Box box_;
  Progress& progress_;
  Outcome outcome_;
  std::vector<Entry> entries_;        // for each picture, what the manifest is to say of it
  std::vector<std::size_t> recorded_;  // the pictures the manifest is to hold
  std::vector<std::size_t> jobIndex_;  // the pictures given to the workers, by job
  std::unordered_map<std::string, Entry> read_;  // the manifest as the run found it
  std::unordered_set<std::string> present_;      // the thumbnail folder's names
};

}  // namespace

Outcome makeThumbnails(const std::string& pictureFolder, const std::vector<std::string>& pictures, Box box,
                       Progress& progress) {
  return ThumbnailRun(pictureFolder, pictures, box, progress).go();
}

std::string summary(const Outcome& outcome) {
  const std::size_t total = outcome.thumbnails.size();
  return std::to_string(total) + (total == 1 ? " thumbnail: " : " thumbnails: ") + std::to_string(outcome.made) +
         " made, " + std::to_string(outcome.current) + " current, " + std::to_string(outcome.kept) +
         " kept as they are";
}

}  // namespace thumbs
