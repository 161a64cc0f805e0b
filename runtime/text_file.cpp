// Text files of CR LF lines, read and written a block at a time.
#include "runtime/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "runtime/posix_io.h"
#include "runtime/worker_thread.h"

namespace rt {

namespace {

std::string_view clipped(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

}  // namespace

bool validTextFileName(std::string_view name) {
  if (name.empty()) return false;
  static constexpr std::string_view kAllowed = "#$%&'()!-.:@\\_`{}";
  for (char c : name) {
    const bool letterOrDigit = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!letterOrDigit && kAllowed.find(c) == std::string_view::npos) return false;
  }
  return true;
}

TextFile::TextFile() = default;
TextFile::~TextFile() { close(); }

bool TextFile::isOpen() const { return fd_ >= 0; }

bool TextFile::failErrno(int e, bool opening) {
  switch (e) {
    case ENOENT: return error_.set(opening ? err::kFileNotFound : err::kPathNotFound);
    case ENOTDIR: return error_.set(err::kPathNotFound);
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
    case EBUSY: return error_.set(err::kAccessDenied);
    case EMFILE:
    case ENFILE: return error_.set(err::kTooManyOpenFiles);
    case ENOMEM: return error_.set(err::kInsufficientMemory);
    case ENAMETOOLONG: return error_.set(err::kInvalidFilename);
    default: return error_.set(err::kOther, name_ + ": " + std::strerror(e));
  }
}

bool TextFile::create(std::string_view name) {
  close();
  name_ = std::string(clipped(name));
  if (!validTextFileName(name_)) return error_.set(err::kInvalidData);
  fd_ = ::open(name_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ < 0) return failErrno(errno, false);
  writing_ = true;
  reserve(kBlock);  // filled from the front; used_ bytes wait to be written
  used_ = 0;
  blocksInLine_ = 0;
  return true;
}

bool TextFile::open(std::string_view name) {
  close();
  name_ = std::string(clipped(name));
  if (!validTextFileName(name_)) return error_.set(err::kInvalidData);
  fd_ = ::open(name_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) return failErrno(errno, true);
  struct stat st {};
  if (fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd_);
    fd_ = -1;
    return error_.set(err::kAccessDenied);
  }
  return true;
}

// Writes full blocks on a thread of its own, in the order they came, while the next one is
// filled. Two blocks are in flight at most, so memory stays bounded: filling a block takes
// about as long as writing it, so one written while the next is filled keeps both busy.
// Signals stay with the main thread.
class BlockWriter {
 public:
  struct Block {
    std::unique_ptr<char[]> bytes;
    std::size_t capacity = 0;
    std::size_t size = 0;
  };
  static constexpr int kInFlight = 2;  // blocks: one being written while the next is filled

  explicit BlockWriter(int fd) : fd_(fd) {
    written_.reserve(kInFlight);  // so that the thread never allocates
  }
  // Starts the thread; false when none could be had.
  bool start() {
    std::optional<std::jthread> thread = startWorker([this](std::stop_token) { run(); });
    if (thread) thread_ = std::move(*thread);
    return thread.has_value();
  }
  // The thread writes what is queued, then ends and is joined as thread_ goes.
  ~BlockWriter() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
  }
  BlockWriter(const BlockWriter&) = delete;
  BlockWriter& operator=(const BlockWriter&) = delete;

  // Queues the full block and gives back an empty one in its place (without storage while
  // fewer than kInFlight exist). Returns 0, or the errno of the first write that failed.
  int exchange(Block& block) {
    std::unique_lock lock(mutex_);
    queue_.push_back(std::move(block));
    changed_.notify_all();
    block = Block{};
    if (made_ < kInFlight) {
      ++made_;
    } else {
      changed_.wait(lock, [this] { return !written_.empty(); });
      block = std::move(written_.back());
      written_.pop_back();
    }
    return error_;
  }
  // Waits until every queued block is written: 0, or the errno of the first write that failed.
  int finish() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return queue_.empty() && !writing_; });
    return error_;
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return !queue_.empty() || stop_; });
      if (queue_.empty()) return;
      Block block = std::move(queue_.front());
      queue_.pop_front();
      writing_ = true;
      const bool failed = error_ != 0;  // after an error, nothing more is written
      lock.unlock();
      const int e = failed ? 0 : writeAll(fd_, block.bytes.get(), block.size);
      lock.lock();
      writing_ = false;
      if (error_ == 0) error_ = e;
      block.size = 0;
      written_.push_back(std::move(block));
      changed_.notify_all();
    }
  }

  const int fd_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Block> queue_;     // full, in file order
  std::vector<Block> written_;  // empty again
  int made_ = 1;                // the first block is the file's own
  bool writing_ = false;
  int error_ = 0;
  bool stop_ = false;
  std::jthread thread_;  // last, so that it is joined before the rest goes
};

bool TextFile::failWrite(int e) {
  used_ = 0;
  writeError_.set(err::kOther, "Cannot write " + name_ + ": " + std::strerror(e));
  error_ = writeError_;
  return false;
}

bool TextFile::flush(bool moreFollows) {
  if (moreFollows && used_ == 0) return true;
  if (moreFollows && !writer_ && ++blocksInLine_ > static_cast<int>(kInLineBytes / kBlock)) {
    auto writer = std::make_unique<BlockWriter>(fd_);
    // Without a thread to be had, this file is written in line.
    if (writer->start()) writer_ = std::move(writer);
  }
  if (!writer_) {
    const int e = writeAll(fd_, buffer_.get(), used_);
    if (e != 0) return failWrite(e);
    used_ = 0;
    return true;
  }
  if (!moreFollows) {
    if (const int e = writer_->finish()) return failWrite(e);
    const int e = writeAll(fd_, buffer_.get(), used_);
    if (e != 0) return failWrite(e);
    used_ = 0;
    return true;
  }
  // The writer takes this block; the next one is filled meanwhile.
  BlockWriter::Block block{std::move(buffer_), capacity_, used_};
  const int e = writer_->exchange(block);
  buffer_ = std::move(block.bytes);
  capacity_ = block.capacity;
  used_ = 0;
  reserve(kBlock);
  return e == 0 || failWrite(e);
}

bool TextFile::readyToAppend() {
  appendReady_ = false;
  readReady_ = false;
  if (!isOpen() || !writing_) return error_.set(err::kFileNotOpen);
  if (writeError_.code != 0) {
    error_ = writeError_;
    return false;
  }
  if (error_.code != 0 || !error_.text.empty()) error_.clear();
  return true;
}

bool TextFile::appendChecked(std::string_view line) {
  if (!readyToAppend()) return false;
  line = clipped(line);
  const std::size_t need = line.size() + 2;
  if (used_ + need > kBlock && !flush()) return false;
  reserve(used_ + need);  // a line longer than a block
  char* out = buffer_.get() + used_;
  std::memcpy(out, line.data(), line.size());
  out[line.size()] = '\r';
  out[line.size() + 1] = '\n';
  used_ += need;
  if (used_ >= kBlock && !flush()) return false;
  appendReady_ = true;
  return true;
}

bool TextFile::appendLines(std::string_view lines) {
  if (!appendReady_ && !readyToAppend()) return false;
  appendReady_ = false;
  if (lines.size() > kBlock - used_ && !flush()) return false;
  reserve(used_ + lines.size());  // more than a block
  if (!lines.empty()) std::memcpy(buffer_.get() + used_, lines.data(), lines.size());
  used_ += lines.size();
  if (used_ >= kBlock && !flush()) return false;
  appendReady_ = true;
  return true;
}

char* TextFile::beginLineChecked(std::size_t most) {
  // Not writing, or an error to report, or a line longer than a block: append deals with it.
  if (!appendReady_ || most + 2 > kBlock) return nullptr;
  if (!flush()) {
    appendReady_ = false;
    return nullptr;
  }
  return buffer_.get() + used_;
}

void TextFile::reserve(std::size_t bytes) {
  if (bytes <= capacity_) return;
  const std::size_t capacity = std::max(bytes, capacity_ * 2);
  auto bigger = std::make_unique_for_overwrite<char[]>(capacity);
  const std::size_t keep = writing_ ? used_ : length_;
  if (keep > 0) std::memcpy(bigger.get(), buffer_.get(), keep);
  buffer_ = std::move(bigger);
  capacity_ = capacity;
}

bool TextFile::fillBuffer() {
  if (inputDone_) return false;
  if (pos_ > 0 && pos_ >= length_ / 2) {  // the unread rest to the front
    std::memmove(buffer_.get(), buffer_.get() + pos_, length_ - pos_);
    length_ -= pos_;
    pos_ = 0;
  }
  reserve(std::max(length_ + kReadBlock, 2 * kReadBlock));
  for (;;) {
    const ssize_t n = ::read(fd_, buffer_.get() + length_, kReadBlock);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int e = errno;  // before anything else can change it
      inputDone_ = true;
      if (n < 0) error_.set(err::kOther, "Cannot read " + name_ + ": " + std::strerror(e));
      return false;
    }
    length_ += static_cast<std::size_t>(n);
    return true;
  }
}

// Whether a line starts at the read position; a Ctrl-Z there ends the file.
bool TextFile::lineAvailable() {
  if (pos_ >= length_ && !fillBuffer()) return false;
  return buffer_[pos_] != kEndOfText;
}

bool TextFile::set() {
  appendReady_ = false;
  readReady_ = false;
  if (!isOpen() || writing_) return error_.set(err::kFileNotOpen);
  error_.clear();
  if (lseek(fd_, 0, SEEK_SET) < 0) return failErrno(errno, true);
  length_ = 0;
  pos_ = 0;
  inputDone_ = false;
  positioned_ = true;
  atEnd_ = !lineAvailable();
  if (error_.code != 0) return false;
  if (atEnd_) return error_.set(err::kEndOfFile);
  return true;
}

bool TextFile::nextChecked(std::string& line) {
  appendReady_ = false;
  readReady_ = false;
  if (!isOpen() || writing_) return error_.set(err::kFileNotOpen);
  if (!positioned_) return error_.set(err::kRecordNotAvailable);
  if (atEnd_) return error_.set(err::kEndOfFile);
  error_.clear();
  std::size_t scanned = pos_;
  std::size_t end;
  for (;;) {
    const void* nl = std::memchr(buffer_.get() + scanned, '\n', length_ - scanned);
    if (nl) {
      end = static_cast<std::size_t>(static_cast<const char*>(nl) - buffer_.get());
      break;
    }
    // fillBuffer may move the unread bytes to the front of the buffer.
    const std::size_t unread = length_ - pos_;
    if (!fillBuffer()) {
      if (error_.code != 0) return false;
      end = length_;
      break;
    }
    scanned = pos_ + unread;
  }
  std::size_t stop = end;
  if (end < length_ && stop > pos_ && buffer_[stop - 1] == '\r') --stop;
  line.assign(buffer_.get() + pos_, stop - pos_);
  pos_ = end < length_ ? end + 1 : end;
  atEnd_ = !lineAvailable();
  readReady_ = !atEnd_ && error_.code == 0 && error_.text.empty();
  return error_.code == 0;
}

bool TextFile::eof() {
  if (!isOpen() || writing_) return true;
  if (!positioned_) {
    readReady_ = false;
    return !lineAvailable();
  }
  return atEnd_;
}

bool TextFile::close() {
  appendReady_ = false;
  readReady_ = false;
  if (!isOpen()) {
    error_.clear();
    return true;
  }
  bool ok = true;
  if (writing_) {
    if (writeError_.code == 0) ok = flush(false);
    writer_.reset();
    if (writeError_.code != 0) {
      error_ = writeError_;
      ok = false;
    }
  }
  if (::close(fd_) != 0 && ok && writing_) {
    const int e = errno;
    error_.set(err::kOther, "Cannot write " + name_ + ": " + std::strerror(e));
    ok = false;
  }
  fd_ = -1;
  writing_ = positioned_ = inputDone_ = atEnd_ = false;
  buffer_.reset();
  capacity_ = length_ = 0;
  used_ = 0;
  pos_ = 0;
  writeError_.clear();
  if (ok) error_.clear();
  return ok;
}

}  // namespace rt
