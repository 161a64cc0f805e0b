// Text files of CR LF lines, read and written through large buffers.
#include "runtime/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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
  buffer_.assign(kBlock, '\0');  // filled from the front; used_ bytes wait to be written
  used_ = 0;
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

bool TextFile::flush() {
  std::size_t done = 0;
  while (done < used_) {
    const ssize_t n = ::write(fd_, buffer_.data() + done, used_ - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int e = n < 0 ? errno : EIO;
      used_ = 0;
      writeError_.set(err::kOther, "Cannot write " + name_ + ": " + std::strerror(e));
      error_ = writeError_;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  used_ = 0;
  return true;
}

bool TextFile::appendChecked(std::string_view line) {
  appendReady_ = false;
  readReady_ = false;
  if (!isOpen() || !writing_) return error_.set(err::kFileNotOpen);
  if (writeError_.code != 0) {
    error_ = writeError_;
    return false;
  }
  if (error_.code != 0 || !error_.text.empty()) error_.clear();
  line = clipped(line);
  const std::size_t need = line.size() + 2;
  if (used_ + need > kBlock && !flush()) return false;
  if (need > buffer_.size()) buffer_.resize(need);  // a line longer than a block
  char* out = buffer_.data() + used_;
  std::memcpy(out, line.data(), line.size());
  out[line.size()] = '\r';
  out[line.size() + 1] = '\n';
  used_ += need;
  if (used_ >= kBlock && !flush()) return false;
  appendReady_ = true;
  return true;
}

bool TextFile::fillBuffer() {
  if (inputDone_) return false;
  if (pos_ > 0 && pos_ >= buffer_.size() / 2) {
    buffer_.erase(0, pos_);
    pos_ = 0;
  }
  const std::size_t had = buffer_.size();
  buffer_.resize(had + kBlock);
  for (;;) {
    const ssize_t n = ::read(fd_, buffer_.data() + had, kBlock);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int e = errno;  // before anything else can change it
      buffer_.resize(had);
      inputDone_ = true;
      if (n < 0) error_.set(err::kOther, "Cannot read " + name_ + ": " + std::strerror(e));
      return false;
    }
    buffer_.resize(had + static_cast<std::size_t>(n));
    return true;
  }
}

// Whether a line starts at the read position; a Ctrl-Z there ends the file.
bool TextFile::lineAvailable() {
  if (pos_ >= buffer_.size() && !fillBuffer()) return false;
  return buffer_[pos_] != kEndOfText;
}

bool TextFile::set() {
  appendReady_ = false;
  readReady_ = false;
  if (!isOpen() || writing_) return error_.set(err::kFileNotOpen);
  error_.clear();
  if (lseek(fd_, 0, SEEK_SET) < 0) return failErrno(errno, true);
  buffer_.clear();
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
    const void* nl = std::memchr(buffer_.data() + scanned, '\n', buffer_.size() - scanned);
    if (nl) {
      end = static_cast<std::size_t>(static_cast<const char*>(nl) - buffer_.data());
      break;
    }
    // fillBuffer may move the unread bytes to the front of the buffer.
    const std::size_t unread = buffer_.size() - pos_;
    if (!fillBuffer()) {
      if (error_.code != 0) return false;
      end = buffer_.size();
      break;
    }
    scanned = pos_ + unread;
  }
  std::size_t stop = end;
  if (end < buffer_.size() && stop > pos_ && buffer_[stop - 1] == '\r') --stop;
  line.assign(buffer_.data() + pos_, stop - pos_);
  pos_ = end < buffer_.size() ? end + 1 : end;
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
    if (writeError_.code == 0) ok = flush();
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
  buffer_.clear();
  buffer_.shrink_to_fit();
  used_ = 0;
  pos_ = 0;
  writeError_.clear();
  if (ok) error_.clear();
  return ok;
}

}  // namespace rt
