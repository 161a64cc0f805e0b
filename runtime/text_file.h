// Text files of CR LF lines: the page and the listings. Lines of any length.
#pragma once

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/errors.h"

namespace rt {

// Whether a name holds only the characters a text file's name may hold
// (letters, digits, # $ % & ' ( ) ! - . : @ \ _ ` { }). Anything else gives 13.
bool validTextFileName(std::string_view name);

class BlockWriter;  // text_file.cpp

class TextFile {
 public:
  // A file is written in line up to this size; past it, a thread writes each full block
  // while the next is filled, so that making the lines and copying them into the kernel
  // overlap. Measured on pages of 32 and 76 MiB, starting the thread this early took up to
  // a sixth less time than starting it past 16 or 32 MiB; a smaller file is written in a
  // few milliseconds, where starting a thread is not worth it.
  static constexpr std::size_t kInLineBytes = 2 << 20;
  // Bytes per write(2). Large writes let the kernel fill the page cache in large pieces: on
  // ext4 a large page written in 128 KiB pieces took up to half as long again. A large file
  // has two blocks in flight (see BlockWriter), so this bounds the memory that writing
  // takes; reading needs less.
  static constexpr std::size_t kBlock = 1 << 20;

  TextFile();
  ~TextFile();
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  // Makes the file empty (creating it when missing) and opens it for appending.
  bool create(std::string_view name);
  // Opens an existing file for reading.
  bool open(std::string_view name);
  // Appends the line without its trailing blanks, then CR LF. Buffered.
  bool append(std::string_view line) {
    // The common case inline: the page generator appends two lines per picture.
    if (char* out = beginLine(line.size()); out && (line.empty() || line.back() != ' ')) {
      if (!line.empty()) std::memcpy(out, line.data(), line.size());
      endLine(out + line.size());
      return true;
    }
    return appendChecked(line);
  }
  // Appends bytes that are whole CR LF lines already, as they are.
  bool appendLines(std::string_view lines);
  // Room in the buffer for a line of up to `most` bytes, to be built there and ended with
  // endLine; nullptr when append must take the line instead (an error to report, or a line
  // longer than a block). Saves building a long stream of lines twice.
  char* beginLine(std::size_t most) {
    if (appendReady_ && most + 2 <= kBlock - used_) return buffer_.get() + used_;
    return beginLineChecked(most);
  }
  // Ends the line begun at beginLine's pointer at `end`: trailing blanks go, CR LF follows.
  void endLine(char* end) {
    const char* begin = buffer_.get() + used_;
    while (end > begin && end[-1] == ' ') --end;
    end[0] = '\r';
    end[1] = '\n';
    used_ = static_cast<std::size_t>(end + 2 - buffer_.get());
  }
  // Positions at the first line; 34 when the file is empty.
  bool set();
  // Reads the next line (without its line end); 34 past the last line.
  bool next(std::string& line) {
    const char* at = nullptr;
    std::size_t size = 0;
    if (!nextInBuffer(&at, &size)) return nextChecked(line);
    if (line.size() >= size) {  // reusing the storage; assign would take a call
      line.resize(size);
      if (size > 0) std::memcpy(line.data(), at, size);
    } else {
      line.assign(at, size);
    }
    return true;
  }
  // The same, as a view of the line that stays valid until the next read or close.
  bool next(std::string_view& line) {
    const char* at = nullptr;
    std::size_t size = 0;
    if (nextInBuffer(&at, &size)) {
      line = {at, size};
      return true;
    }
    const bool ok = nextChecked(spill_);
    line = spill_;
    return ok;
  }
  // True when no line follows the last one read, or the file is not open. A Ctrl-Z
  // where a line would start ends the file.
  bool eof();
  // Flushes and closes; a write error that the buffer met shows here.
  bool close();
  bool isOpen() const;

  int errorCode() const { return error_.code; }
  const std::string& errorText() const { return error_.text; }

 private:
  static constexpr std::size_t kReadBlock = 32 << 10;
  static constexpr char kEndOfText = '\x1a';  // Ctrl-Z ends a file
  // The common case of next, inline: a whole line in the buffer with more to read after it.
  bool nextInBuffer(const char** line, std::size_t* size) {
    if (!readReady_) return false;
    const char* at = buffer_.get() + pos_;
    const std::size_t left = length_ - pos_;
    const void* nl = std::memchr(at, '\n', left);
    if (!nl) return false;
    const auto len = static_cast<std::size_t>(static_cast<const char*>(nl) - at);
    if (len + 1 >= left || at[len + 1] == kEndOfText) return false;
    *line = at;
    *size = len > 0 && at[len - 1] == '\r' ? len - 1 : len;
    pos_ += len + 1;
    return true;
  }
  bool readyToAppend();  // false, with the reason, when nothing can be appended
  bool appendChecked(std::string_view line);
  char* beginLineChecked(std::size_t most);
  void reserve(std::size_t bytes);  // capacity for at least `bytes`, keeping length_ bytes
  bool nextChecked(std::string& line);
  bool fillBuffer();
  bool lineAvailable();
  // Writes the buffer out. While more lines follow, a writer thread does it and the next
  // block is filled meanwhile; its error shows at the next flush.
  bool flush(bool moreFollows = true);
  bool failWrite(int e);
  bool failErrno(int e, bool opening);
  ErrorState error_;
  ErrorState writeError_;  // the first write failure, reported again until close
  std::string name_;
  std::string spill_;  // a line read across the end of the buffer, for next's view
  int fd_ = -1;
  bool writing_ = false;
  bool positioned_ = false;
  bool inputDone_ = false;  // read(2) has reported the end of the file
  // One allocation, never cleared: reading fills it from length_ on, writing from used_ on.
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
  std::unique_ptr<BlockWriter> writer_;  // started once kInLineBytes are written
  int blocksInLine_ = 0;
  std::size_t length_ = 0;  // reading: the bytes of buffer_ that were read
  std::size_t pos_ = 0;     // reading: the next unread byte of buffer_
  std::size_t used_ = 0;  // writing: the bytes of buffer_ not yet written
  bool atEnd_ = false;
  // Writing, no error pending and error_ clear: append may take the inline path.
  bool appendReady_ = false;
  // Positioned for reading, not at the end and error_ clear: next may take the inline path.
  bool readReady_ = false;
};

}  // namespace rt
