// The page written fast. A large directory gives a page of tens of megabytes, nearly all of
// it two cells per picture, so the cells are built straight in the page file's buffer from
// fixed parts made once, and the names are checked for bytes to encode many at a time. What
// the lines say is the page format's (page_format.cpp); this only writes them.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/text_file.h"

namespace pages {

// How many leading bytes of a name go into a URL path as they are (see text::urlPlain).
std::size_t urlPlainPrefix(std::string_view name);

// The fixed parts of a picture's two cells, around its URL and the text under it:
//   picture cell: pictureOpen URL pictureMiddle URL pictureClose
//   name cell:    nameOpen URL [link padding] nameTarget text [padding] nameClose
struct CellParts {
  std::string pictureOpen, pictureMiddle, pictureClose;
  std::string nameOpen, nameTarget, nameClose;
};

class PageWriter {
 public:
  // The most blanks a name cell may be padded with, in the link or after the text.
  static constexpr std::size_t kMostPadding = 16;

  explicit PageWriter(const CellParts& parts);
  PageWriter(const PageWriter&) = delete;
  PageWriter& operator=(const PageWriter&) = delete;

  // Makes the page file empty (creating it when missing); false when it cannot be.
  bool create(std::string_view name);
  // A line without its trailing blanks, then CR LF.
  void line(std::string_view text);
  // A picture cell, as a line of its own.
  void pictureCell(std::string_view url);
  // A name cell, held until nameRow writes the row of names; pads of at most kMostPadding.
  void nameCell(std::string_view url, std::size_t linkPadding, std::string_view text, std::size_t padding);
  // The name cells held since the last row of names, one line each, as they were given.
  void nameRow();
  // Writes out and closes the page file; false when a line could not be written or the
  // file could not be closed.
  bool close();

 private:
  // A fixed part of every cell, kept with room to spare after it, so that it is copied in
  // whole 16-byte blocks, however long it is.
  class Piece {
   public:
    static constexpr std::size_t kSpare = 16;  // what a copy may write beyond the piece
    explicit Piece(std::string_view text);
    std::size_t size() const { return size_; }
    // Copies the piece to `out`, which has kSpare bytes to spare after it; returns its end.
    char* copyTo(char* out) const;

   private:
    std::string bytes_;
    std::size_t size_ = 0;
  };

  // CR LF lines gathered to be written later, in storage that grows but is never cleared.
  class LineStore {
   public:
    // Room for a line of up to `most` bytes at the end, to be ended with endLine.
    char* extend(std::size_t most);
    // Ends the line of `length` bytes begun at extend's pointer.
    void endLine(std::size_t length);
    void clear() { size_ = 0; }
    std::string_view view() const { return {bytes_.get(), size_}; }

   private:
    void grow(std::size_t need);
    std::unique_ptr<char[]> bytes_;
    std::size_t size_ = 0, capacity_ = 0;
  };

  char* fillPictureCell(char* out, std::string_view url) const;

  const Piece pictureOpen_, pictureMiddle_, pictureClose_, nameOpen_, nameTarget_, nameClose_;
  LineStore nameRow_;  // the row of names, written after the row of pictures
  rt::TextFile page_;
  std::string spill_;  // a picture cell too long for the page's buffer
  bool written_ = true;
};

}  // namespace pages
