/*
 * Rounds the fixed cell parts up for block copies, grows the store of held name cells, and
 * remembers the first write error until close() reports it. create() clears that state, so it
 * comes before any line of a page.
 */
#include "pages/page_writer.h"

namespace pages {

PageWriter::Piece::Piece(std::string_view text) : bytes_(text), size_(text.size()) {
  // Rounded up to whole blocks, so that copyTo never reads past the string: 20 bytes are kept as
  // 32, while size_ stays 20.
  bytes_.resize((size_ + kSpare - 1) / kSpare * kSpare, ' ');
}

void PageWriter::LineStore::grow(std::size_t need) {
  const std::size_t capacity = std::max({need, 2 * capacity_, std::size_t{4096}});
  auto bigger = std::make_unique_for_overwrite<char[]>(capacity);
  if (size_ > 0) std::memcpy(bigger.get(), bytes_.get(), size_);
  bytes_ = std::move(bigger);
  capacity_ = capacity;
}

PageWriter::PageWriter(const CellParts& parts)
    : pictureOpen_(parts.pictureOpen),
      pictureMiddle_(parts.pictureMiddle),
      pictureClose_(parts.pictureClose),
      nameOpen_(parts.nameOpen),
      nameTarget_(parts.nameTarget),
      nameClose_(parts.nameClose) {}

bool PageWriter::create(std::string_view name) {
  written_ = true;
  firstError_.clear();
  nameRow_.clear();
  return page_.create(name);
}

void PageWriter::pictureCellThroughLine(std::string_view url, std::string_view imageUrl, std::size_t most) {
  spill_.resize(most);
  spill_.resize(static_cast<std::size_t>(fillPictureCell(spill_.data(), url, imageUrl) - spill_.data()));
  line(spill_);
}

void PageWriter::nameRow() {
  if (!page_.appendLines(nameRow_.view())) failedWrite();
  nameRow_.clear();
}

void PageWriter::failedWrite() {
  if (written_) firstError_ = page_.errorText();
  written_ = false;
}

bool PageWriter::close() {
  // Closed first, so the file is closed even when an earlier write failed.
  const bool closed = page_.close();
  return written_ && closed;
}

}  // namespace pages
