// Text files of CR LF lines: the page and the listings. Lines of any length.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "runtime/errors.h"

namespace rt {

// Whether a name holds only the characters a text file's name may hold
// (letters, digits, # $ % & ' ( ) ! - . : @ \ _ ` { }). Anything else gives 13.
bool validTextFileName(std::string_view name);

class TextFile {
 public:
  TextFile() = default;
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
    const std::size_t need = line.size() + 2;
    if (appendReady_ && need < kBlock - used_ && (line.empty() || line.back() != ' ')) {
      char* out = buffer_.data() + used_;
      if (!line.empty()) std::memcpy(out, line.data(), line.size());
      out[line.size()] = '\r';
      out[line.size() + 1] = '\n';
      used_ += need;
      return true;
    }
    return appendChecked(line);
  }
  // Positions at the first line; 34 when the file is empty.
  bool set();
  // Reads the next line (without its line end); 34 past the last line.
  bool next(std::string& line) {
    // The common case inline: a whole line in the buffer with more to read after it.
    if (readReady_) {
      const char* at = buffer_.data() + pos_;
      const std::size_t left = buffer_.size() - pos_;
      if (const void* nl = std::memchr(at, '\n', left)) {
        const auto len = static_cast<std::size_t>(static_cast<const char*>(nl) - at);
        if (len + 1 < left && at[len + 1] != kEndOfText) {
          const std::size_t stop = len > 0 && at[len - 1] == '\r' ? len - 1 : len;
          if (line.size() >= stop) {  // reusing the storage; assign would take a call
            line.resize(stop);
            if (stop > 0) std::memcpy(line.data(), at, stop);
          } else {
            line.assign(at, stop);
          }
          pos_ += len + 1;
          return true;
        }
      }
    }
    return nextChecked(line);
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
  static constexpr std::size_t kBlock = 1 << 20;  // bytes per read(2) and write(2)
  static constexpr char kEndOfText = '\x1a';  // Ctrl-Z ends a file
  bool appendChecked(std::string_view line);
  bool nextChecked(std::string& line);
  bool fillBuffer();
  bool lineAvailable();
  bool flush();
  bool failErrno(int e, bool opening);
  ErrorState error_;
  ErrorState writeError_;  // the first write failure, reported again until close
  std::string name_;
  int fd_ = -1;
  bool writing_ = false;
  bool positioned_ = false;
  bool inputDone_ = false;  // read(2) has reported the end of the file
  std::string buffer_;
  std::size_t pos_ = 0;   // reading: the next unread byte of buffer_
  std::size_t used_ = 0;  // writing: the bytes of buffer_ not yet written
  bool atEnd_ = false;
  // Writing, no error pending and error_ clear: append may take the inline path.
  bool appendReady_ = false;
  // Positioned for reading, not at the end and error_ clear: next may take the inline path.
  bool readReady_ = false;
};

}  // namespace rt
