#include "pages/page_writer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "pages/page_text.h"

namespace pages {

// Names of eight bytes or more are first checked sixteen bytes at a time (two eight-byte
// loads, the last overlapping), so that a plain name, the common case, takes one pass.
std::size_t urlPlainPrefix(std::string_view name) {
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

// ---- Copying ------------------------------------------------------------------------------

PageWriter::Piece::Piece(std::string_view text) : bytes_(text), size_(text.size()) {
  bytes_.resize((size_ + kSpare - 1) / kSpare * kSpare, ' ');
}

char* PageWriter::Piece::copyTo(char* out) const {
  // Locals: a store through `out` could otherwise be taken to change the piece itself.
  const char* from = bytes_.data();
  const std::size_t size = size_;
  for (std::size_t at = 0; at < size; at += kSpare) std::memcpy(out + at, from + at, kSpare);
  return out + size;
}

namespace {

// Copies a short piece without a call: two overlapping fixed-size moves cover any length
// up to twice their size. The URLs and texts of a cell are mostly 8 to 64 bytes.
[[gnu::always_inline]] inline char* put(char* out, std::string_view s) {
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

// n blanks (at most 16) at `out`, which has 16 bytes to spare; returns their end.
char* blanks(char* out, std::size_t n) {
  std::memset(out, ' ', 16);
  return out + n;
}

}  // namespace

char* PageWriter::LineStore::extend(std::size_t most) {
  if (size_ + most + 2 > capacity_) grow(size_ + most + 2);
  return bytes_.get() + size_;
}

void PageWriter::LineStore::endLine(std::size_t length) {
  char* end = bytes_.get() + size_ + length;
  end[0] = '\r';
  end[1] = '\n';
  size_ += length + 2;
}

void PageWriter::LineStore::grow(std::size_t need) {
  const std::size_t capacity = std::max({need, 2 * capacity_, std::size_t{4096}});
  auto bigger = std::make_unique_for_overwrite<char[]>(capacity);
  if (size_ > 0) std::memcpy(bigger.get(), bytes_.get(), size_);
  bytes_ = std::move(bigger);
  capacity_ = capacity;
}

// ---- The writer ---------------------------------------------------------------------------

PageWriter::PageWriter(const CellParts& parts)
    : pictureOpen_(parts.pictureOpen),
      pictureMiddle_(parts.pictureMiddle),
      pictureClose_(parts.pictureClose),
      nameOpen_(parts.nameOpen),
      nameTarget_(parts.nameTarget),
      nameClose_(parts.nameClose) {
  static_assert(kMostPadding <= Piece::kSpare, "blanks writes one block of spare room");
}

bool PageWriter::create(std::string_view name) {
  written_ = true;
  nameRow_.clear();
  return page_.create(name);
}

void PageWriter::line(std::string_view text) { written_ = page_.append(text) && written_; }

char* PageWriter::fillPictureCell(char* out, std::string_view url) const {
  out = pictureOpen_.copyTo(out);
  out = put(out, url);
  out = pictureMiddle_.copyTo(out);
  out = put(out, url);
  return pictureClose_.copyTo(out);
}

// Straight into the page's buffer when it has room; through a line of its own otherwise, so
// that append says why it could not.
void PageWriter::pictureCell(std::string_view url) {
  const std::size_t most =
      pictureOpen_.size() + pictureMiddle_.size() + pictureClose_.size() + 2 * url.size() + Piece::kSpare;
  if (char* out = page_.beginLine(most)) {
    page_.endLine(fillPictureCell(out, url));
    return;
  }
  spill_.resize(most);
  spill_.resize(static_cast<std::size_t>(fillPictureCell(spill_.data(), url) - spill_.data()));
  line(spill_);
}

void PageWriter::nameCell(std::string_view url, std::size_t linkPadding, std::string_view text,
                          std::size_t padding) {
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

void PageWriter::nameRow() {
  written_ = page_.appendLines(nameRow_.view()) && written_;
  nameRow_.clear();
}

bool PageWriter::close() {
  const bool closed = page_.close();
  return written_ && closed;
}

}  // namespace pages
