// The page written fast. A large directory gives a page of tens of megabytes, nearly all of
// it two cells per picture, so the cells are built straight in the page file's buffer from
// fixed parts made once, and the names are checked for bytes to encode many at a time. What
// the lines say is the page format's (page_format.cpp); this only writes them. The work done
// for every picture is defined here, so that it is compiled into the loop over the listing.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "pages/page_text.h"
#include "runtime/text_file.h"

namespace pages {

// How many leading bytes of a name go into a URL path as they are (see text::urlPlain).
// Names of eight bytes or more are first checked sixteen bytes at a time (two eight-byte
// loads, the last overlapping), so that a plain name, the common case, takes one pass.
inline std::size_t urlPlainPrefix(std::string_view name) {
#ifdef __SSE2__
  if (name.size() >= 8) {
    // Signed compares: bytes from 0x80 up are negative, below every range here. "-./" and the
    // digits are one run; setting 0x20 folds A-Z onto a-z and nothing else onto them.
    const __m128i runLow = _mm_set1_epi8('-' - 1), runHigh = _mm_set1_epi8('9' + 1),
                  letterLow = _mm_set1_epi8('a' - 1), letterHigh = _mm_set1_epi8('z' + 1),
                  caseBit = _mm_set1_epi8(0x20), underscore = _mm_set1_epi8('_'), tilde = _mm_set1_epi8('~');
    int plain = 0xFFFF;
    for (std::size_t at = 0; plain == 0xFFFF && at < name.size(); at += 16) {
      const char* p = name.data() + std::min(at, name.size() - 8);
      const char* q = name.data() + std::min(at + 8, name.size() - 8);
      const __m128i x = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)),
                                           _mm_loadl_epi64(reinterpret_cast<const __m128i*>(q)));
      const __m128i folded = _mm_or_si128(x, caseBit);
      const __m128i ok = _mm_or_si128(
          _mm_or_si128(_mm_and_si128(_mm_cmpgt_epi8(x, runLow), _mm_cmplt_epi8(x, runHigh)),
                       _mm_and_si128(_mm_cmpgt_epi8(folded, letterLow), _mm_cmplt_epi8(folded, letterHigh))),
          _mm_or_si128(_mm_cmpeq_epi8(x, underscore), _mm_cmpeq_epi8(x, tilde)));
      plain = _mm_movemask_epi8(ok);
    }
    if (plain == 0xFFFF) return name.size();
  }
#endif
  // Short names, and finding where a name that is not plain stops being so.
  std::size_t i = 0;
  while (i < name.size() && text::kUrlPlainByte[static_cast<unsigned char>(name[i])]) ++i;
  return i;
}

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
  void line(std::string_view text) {
    if (!page_.append(text)) failedWrite();
  }
  // A picture cell, as a line of its own.
  void pictureCell(std::string_view url) { pictureCell(url, url); }
  // A picture cell whose image is not the picture itself (its thumbnail): the link goes to
  // `url`, the image shown is `imageUrl`.
  void pictureCell(std::string_view url, std::string_view imageUrl) {
    const std::size_t most = pictureOpen_.size() + pictureMiddle_.size() + pictureClose_.size() + url.size() +
                             imageUrl.size() + Piece::kSpare;
    if (char* out = page_.beginLine(most)) {
      page_.endLine(fillPictureCell(out, url, imageUrl));
      return;
    }
    pictureCellThroughLine(url, imageUrl, most);
  }
  // A name cell, held until nameRow writes the row of names; pads of at most kMostPadding.
  void nameCell(std::string_view url, std::size_t linkPadding, std::string_view text, std::size_t padding) {
    char* out = nameRow_.extend(nameOpen_.size() + url.size() + linkPadding + nameTarget_.size() + text.size() +
                                padding + nameClose_.size() + Piece::kSpare);
    const char* start = out;
    out = nameOpen_.copyTo(out);
    out = put(out, url);
    out = blanks(out, linkPadding);
    out = nameTarget_.copyTo(out);
    out = put(out, text);
    out = blanks(out, padding);
    out = nameClose_.copyTo(out);
    nameRow_.endLine(static_cast<std::size_t>(out - start));
  }
  // The name cells held since the last row of names, one line each, as they were given.
  void nameRow();
  // Writes out and closes the page file; false when a line could not be written or the
  // file could not be closed.
  bool close();
  // Why the page is not whole: the first failed write's error text, else the file's own (a
  // create or close that failed).
  const std::string& errorText() const { return firstError_.empty() ? page_.errorText() : firstError_; }

 private:
  void failedWrite();
  // A fixed part of every cell, kept with room to spare after it, so that it is copied in
  // whole 16-byte blocks, however long it is.
  class Piece {
   public:
    static constexpr std::size_t kSpare = 16;  // what a copy may write beyond the piece
    explicit Piece(std::string_view text);
    std::size_t size() const { return size_; }
    // Copies the piece to `out`, which has kSpare bytes to spare after it; returns its end.
    char* copyTo(char* out) const {
      // Locals: a store through `out` could otherwise be taken to change the piece itself.
      const char* from = bytes_.data();
      const std::size_t size = size_;
      for (std::size_t at = 0; at < size; at += kSpare) std::memcpy(out + at, from + at, kSpare);
      return out + size;
    }

   private:
    std::string bytes_;
    std::size_t size_ = 0;
  };

  // CR LF lines gathered to be written later, in storage that grows but is never cleared.
  class LineStore {
   public:
    // Room for a line of up to `most` bytes at the end, to be ended with endLine.
    char* extend(std::size_t most) {
      if (size_ + most + 2 > capacity_) grow(size_ + most + 2);
      return bytes_.get() + size_;
    }
    // Ends the line of `length` bytes begun at extend's pointer.
    void endLine(std::size_t length) {
      char* end = bytes_.get() + size_ + length;
      end[0] = '\r';
      end[1] = '\n';
      size_ += length + 2;
    }
    void clear() { size_ = 0; }
    std::string_view view() const { return {bytes_.get(), size_}; }

   private:
    void grow(std::size_t need);
    std::unique_ptr<char[]> bytes_;
    std::size_t size_ = 0, capacity_ = 0;
  };

  static_assert(kMostPadding <= Piece::kSpare, "blanks writes one block of spare room");

  // Copies a short piece without a call: two overlapping fixed-size moves cover any length
  // up to twice their size. The URLs and texts of a cell are mostly 8 to 64 bytes.
  [[gnu::always_inline]] static char* put(char* out, std::string_view s) {
    const char* from = s.data();
    const std::size_t n = s.size();
    auto move = [&](auto chunk, std::size_t at) {
      decltype(chunk) v;
      std::memcpy(&v, from + at, sizeof v);
      std::memcpy(out + at, &v, sizeof v);
    };
    struct Sixteen {
      std::uint64_t a, b;
    };
    if (n >= 16 && n <= 64) {
      move(Sixteen{}, 0);
      if (n > 32) {
        move(Sixteen{}, 16);
        if (n > 48) move(Sixteen{}, 32);
      }
      move(Sixteen{}, n - 16);
    } else if (n >= 8 && n < 16) {
      move(std::uint64_t{}, 0);
      move(std::uint64_t{}, n - 8);
    } else if (n >= 4 && n < 8) {
      move(std::uint32_t{}, 0);
      move(std::uint32_t{}, n - 4);
    } else if (n >= 2 && n < 4) {
      move(std::uint16_t{}, 0);
      move(std::uint16_t{}, n - 2);
    } else if (n == 1) {
      *out = *from;
    } else if (n > 64) {
      std::memcpy(out, from, n);
    }
    return out + n;
  }
  // n blanks (at most kSpare) at `out`, which has kSpare bytes to spare; returns their end.
  static char* blanks(char* out, std::size_t n) {
    std::memset(out, ' ', Piece::kSpare);
    return out + n;
  }
  [[gnu::always_inline]] char* fillPictureCell(char* out, std::string_view url, std::string_view imageUrl) const {
    out = pictureOpen_.copyTo(out);
    out = put(out, url);
    out = pictureMiddle_.copyTo(out);
    out = put(out, imageUrl);
    return pictureClose_.copyTo(out);
  }
  // A picture cell too long for the page's buffer, through append, which says why it could not.
  void pictureCellThroughLine(std::string_view url, std::string_view imageUrl, std::size_t most);

  const Piece pictureOpen_, pictureMiddle_, pictureClose_, nameOpen_, nameTarget_, nameClose_;
  LineStore nameRow_;  // the row of names, written after the row of pictures
  rt::TextFile page_;
  std::string spill_;  // a picture cell too long for the page's buffer
  bool written_ = true;
  std::string firstError_;  // the file service's text for the first write that failed
};

}  // namespace pages
