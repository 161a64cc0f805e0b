// Text files of CR LF lines: the page and the listings. Lines of any length.
#pragma once

#include <cstdio>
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
  bool append(std::string_view line);
  // Positions at the first line; 34 when the file is empty.
  bool set();
  // Reads the next line (without its line end); 34 past the last line.
  bool next(std::string& line);
  // True when no line follows the last one read, or the file is not open. A Ctrl-Z
  // where a line would start ends the file.
  bool eof();
  // Flushes and closes; a write error that the buffer met shows here.
  bool close();
  bool isOpen() const;

  int errorCode() const { return error_.code; }
  const std::string& errorText() const { return error_.text; }

 private:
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
};

}  // namespace rt
