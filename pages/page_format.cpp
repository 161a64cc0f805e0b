// The page, line by line. The listing is taken name by name: one name, its picture cell
// written, only the current row's name cells held until the row of names follows, so the page
// needs no memory beyond the listing's own. No line is cut: a long URL, path or file name
// never leaves a broken tag. How names and fields are escaped is page_text's; how the cells are
// copied fast is page_writer's.
#include "pages/page_format.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "build_settings.h"
#include "pages/page_text.h"
#include "pages/page_writer.h"
#include "runtime/errors.h"
#include "runtime/text_file.h"

namespace pages {

namespace {

// ---- The fragments of the page --------------------------------------------------------------

constexpr std::string_view kDoctype = R"(<!DOCTYPE HTML PUBLIC "-//W3C//DTD HTML 3.2 Final//EN">)";
constexpr std::string_view kTop = R"(<A NAME="TOP"></A>)";
constexpr std::string_view kRowOpen = "<TR>", kRowClose = "</TR>", kRowGap = "";
// A picture cell: kPictureOpen URL kPictureImage URL, the closing quote, WIDTH and HEIGHT unless
// WIDTH is 0, kPictureEnd, kCellEnd.
constexpr std::string_view kPictureOpen = R"(<TD ALIGN = CENTER><A HREF=")";
constexpr std::string_view kPictureImage = R"(" Target="NEW WINDOW"><IMG SRC=")";
constexpr std::string_view kPictureEnd = " BORDER=0>";
// A name cell: kNameOpen URL kNameTarget text kCellEnd, the text padded to kNameChars.
constexpr std::string_view kNameOpen = R"(<TD align= center><A href=")";
constexpr std::string_view kNameTarget = R"(" TARGET="NEW WINDOW">)";
constexpr std::size_t kNameChars = 12;
constexpr std::size_t kFetchAhead = 16;  // names: about as many as a memory fetch takes to write
constexpr std::string_view kCellEnd = "</A></TD>";
constexpr std::string_view kParagraph = "<P>";
constexpr std::string_view kToTop = R"(<H2><A HREF="#TOP">Go To Top of Page</A></H2>)";
constexpr std::string_view kProducedBy = "<B>This page was produced by a program called Corvik</B>";

void appendNumber(std::string& out, long value) { out += std::to_string(value); }

// " NAME=value", the scheme field as typed.
void appendAttribute(std::string& out, std::string_view name, std::string_view field) {
  out += name;
  text::appendField(out, field);
}

// " NAME=value" for a number that is left out when 0.
void appendNonZero(std::string& out, std::string_view name, long value) {
  if (value == 0) return;
  out += name;
  appendNumber(out, value);
}

// URL + PATH, as they start every reference; nothing when PATH is blank.
std::string referencePrefix(const SchemeRecord& scheme) {
  std::string prefix;
  if (scheme.PATH.blank()) return prefix;
  text::appendAttributeField(prefix, scheme.URL.clip());  // as typed
  // The listing takes a backslash as a separator, so the reference does as well.
  std::string path = scheme.PATH.clip();
  std::replace(path.begin(), path.end(), '\\', '/');
  text::appendUrlEncoded(prefix, path);
  return prefix;
}

// The fixed parts of every picture's cells, made once: a cell is then a few copies.
CellParts cellParts(const SchemeRecord& scheme) {
  const std::string prefix = referencePrefix(scheme);
  std::string pictureClose = "\"";
  if (scheme.WIDTH != 0) {
    pictureClose += " WIDTH=";
    appendNumber(pictureClose, scheme.WIDTH);
    pictureClose += " HEIGHT=";
    appendNumber(pictureClose, scheme.HEIGHT);
  }
  pictureClose += kPictureEnd;
  pictureClose += kCellEnd;
  return CellParts{
      .pictureOpen = std::string(kPictureOpen) + prefix,
      .pictureMiddle = std::string(kPictureImage) + prefix,
      .pictureClose = std::move(pictureClose),
      .nameOpen = std::string(kNameOpen) + prefix,
      .nameTarget = std::string(kNameTarget),
      .nameClose = std::string(kCellEnd),
  };
}

}  // namespace

ShownImages::ShownImages(std::initializer_list<std::pair<std::string_view, std::string_view>> images)
    : images_(images) {}

const std::string_view* ShownImages::find(std::string_view picture) const {
  if (next_ < images_.size() && images_[next_].first == picture) return &images_[next_++].second;
  if (index_.empty()) {
    index_.reserve(images_.size());
    for (std::size_t i = 0; i < images_.size(); ++i) index_.emplace(images_[i].first, i);
  }
  const auto at = index_.find(picture);
  if (at == index_.end()) return nullptr;
  next_ = at->second + 1;
  return &images_[at->second].second;
}

bool validPageName(const std::string& name) {
  return !name.empty() && name.find('/') == std::string::npos && name.find("..") == std::string::npos &&
         rt::validTextFileName(name);
}

namespace {

class Generation {
 public:
  Generation(const SchemeRecord& scheme, const rt::Listing& listing, PageProgress& progress,
             const ShownImages* images)
      : scheme_(scheme),
        listing_(listing),
        progress_(progress),
        images_(images),
        across_(std::clamp<int>(scheme.ACROSS, 0, kMostAcross)),
        down_(std::max<int>(scheme.DOWN, 0)),
        pathBlank_(scheme.PATH.blank()),
        links_(scheme.LINKS.clip() != "NO"),
        page_(cellParts(scheme)) {
    HTML_LINE.reserve(1024);
  }

  PageOutcome run(const std::string& file) {
    progress_.started();
    const std::string pageName = scheme_.FILENAME.clip();
    if (!validPageName(pageName))
      return failed(PageFailure::PageNotCreated, pageName, rt::errorTextFor(rt::err::kInvalidFilename));
    if (!page_.create(file)) return failed(PageFailure::PageNotCreated, pageName, page_.errorText());
    if (listing_.empty()) {
      page_.close();  // the page is left empty
      if (listing_.folderMissing())
        return failed(PageFailure::FolderMissing, listing_.folder(), std::strerror(ENOENT));
      return failed(PageFailure::NoPictures, pageName, "no picture matches " + scheme_.PATH.clip() + scheme_.MASK.clip());
    }
    head();
    body();
    foot();
    if (!page_.close()) return failed(PageFailure::PageNotWritten, pageName, page_.errorText());
    return outcome();
  }

 private:
  PageOutcome outcome() const {
    return PageOutcome{.pictures = pictures_, .listed = static_cast<std::int64_t>(listing_.size())};
  }
  PageOutcome failed(PageFailure failure, std::string about, std::string cause) const {
    PageOutcome out = outcome();
    out.failure = failure;
    out.about = std::move(about);
    out.cause = std::move(cause);
    return out;
  }

  // Each line is built in HTML_LINE, then written.
  std::string& line() {
    HTML_LINE.clear();
    return HTML_LINE;
  }
  void write() { page_.line(HTML_LINE); }
  void write(std::string_view literal) {
    line() += literal;
    write();
  }

  void head() {
    write(kDoctype);
    write("<HTML>");
    write("<HEAD>");
    write("<TITLE>");
    text::appendField(line(), scheme_.TITLE.clip());
    write();
    write("</TITLE>");
    write("</HEAD>");

    std::string& body = line();
    body += "<BODY";
    appendAttribute(body, " BGCOLOR=", scheme_.BGCOLOR.clip());
    body += " BACKGROUND=\"";
    text::appendAttributeField(body, scheme_.BGIMAGE.clip());
    body += "\"";
    appendAttribute(body, " TEXT=", scheme_.TEXT.clip());
    appendAttribute(body, " LINK=", scheme_.LINK.clip());
    appendAttribute(body, " ALINK=", scheme_.ALINK.clip());
    appendAttribute(body, " VLINK=", scheme_.VLINK.clip());
    body += ">";
    write();

    write(kTop);
    write("<CENTER>");
    std::string& h1 = line();
    h1 += "<H1>";
    text::appendField(h1, scheme_.TITLE.clip());
    h1 += "</H1>";
    write();

    std::string& table = line();
    table += "<TABLE";
    appendNonZero(table, " BORDER=", scheme_.BORDER);
    appendNonZero(table, " CELLPADDING=", scheme_.CELLPADDING);
    appendNonZero(table, " CELLSPACING=", scheme_.CELLSPACING);
    if (!scheme_.TBCOLOR.blank()) appendAttribute(table, " BORDERCOLOR=", scheme_.TBCOLOR.clip());
    if (!scheme_.TBGCOLOR.blank()) appendAttribute(table, " BGCOLOR=", scheme_.TBGCOLOR.full());
    table += ">";
    write();
  }

  // Rows of ACROSS pictures, at most DOWN of them. The end of the listing is seen as soon as
  // its last name is taken, so a listing of whole rows gives no empty row after them.
  void body() {
    const std::int32_t capacity = std::int32_t{down_} * std::int32_t{across_};
    const std::size_t names = listing_.size();
    std::size_t next = 0;
    while (next < names && PICTURE_COUNT < capacity) {
      write(kRowOpen);
      bool namesEnded = !links_;  // the row of names stops at the first blank name
      for (COLUMN_INDEX = 1; COLUMN_INDEX <= across_; ++COLUMN_INDEX) {
        ++PICTURE_COUNT;
        if (next == names) break;  // the attempt that meets the end counts, as a read would
        // The names lie in the listing's block in the order the folder gave them, not in the
        // listing's: each is fetched a few names ahead, so its bytes are there when it comes.
        if (next + kFetchAhead < names) __builtin_prefetch(listing_[next + kFetchAhead].data());
        std::string_view name = listing_[next++];
        while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
        picture(name, namesEnded);
      }
      write(kRowClose);
      write(kRowGap);
      if (links_) {
        write(kRowOpen);
        page_.nameRow();
        write(kRowClose);
        write(kRowGap);
      }
      for (int column = 1; column <= across_; ++column) ROW_FILES[column - 1].fill(' ');
    }
    progress_.finished();
  }

  // The picture cell of one name, and its name cell unless the row of names has ended
  // (a blank name ends it).
  void picture(std::string_view name, bool& namesEnded) {
    // Most names are plain: one check, then the name itself is the reference.
    const std::size_t plain = urlPlainPrefix(name);
    const bool fast = plain == name.size();
    progress_.picture(name, fast);
    auto& slot = ROW_FILES[COLUMN_INDEX - 1];
    if (name.size() >= slot.width)
      std::memcpy(slot.data(), name.data(), slot.width);  // fixed size: no call
    else
      slot = name;
    // Encoded once for both of its cells.
    std::string_view url = name;
    if (!fast) {
      url_.assign(name, 0, plain);
      text::appendUrlEncoded(url_, name, plain);
      url = url_;
    }
    if (images_)
      pictureCellShowing(name, url);
    else
      page_.pictureCell(url);
    ++pictures_;
    if (namesEnded) return;
    namesEnded = slot.full().find_first_not_of(' ') == std::string_view::npos;
    if (!namesEnded) nameCell(name, url, fast);
  }

  // A picture cell whose image is the one `images_` names for it, when it names one.
  void pictureCellShowing(std::string_view name, std::string_view url) {
    const std::string_view* shown = images_->find(name);
    if (shown == nullptr) {
      page_.pictureCell(url);
      return;
    }
    const std::string_view file = *shown;
    const std::size_t plain = urlPlainPrefix(file);
    if (plain == file.size()) {
      page_.pictureCell(url, file);
      return;
    }
    imageUrl_.assign(file, 0, plain);
    text::appendUrlEncoded(imageUrl_, file, plain);
    page_.pictureCell(url, imageUrl_);
  }

  // The link goes to the whole name; its text is the name's first 12 characters, padded to
  // 12 (with a blank PATH a shorter name is padded in the link as well, after its encoded
  // form). `plain`: the name is its own text.
  void nameCell(std::string_view name, std::string_view url, bool plain) {
    std::size_t chars = 0;
    std::string_view shown;
    if (plain) {
      shown = name.substr(0, std::min(name.size(), kNameChars));
      chars = shown.size();
    } else {
      nameText_.clear();
      text::appendNameText(nameText_, text::firstChars(name, kNameChars, &chars));
      shown = nameText_;
    }
    const std::size_t padding = kNameChars - chars;
    page_.nameCell(url, pathBlank_ ? padding : 0, shown, padding);
  }

  void foot() {
    write("</TABLE>");
    write(kParagraph);
    write(kToTop);
    write(kParagraph);
    write(kProducedBy);
    write(kParagraph);
    std::string& mail = line();
    mail += R"(<I><A HREF="mailto:)";
    mail += build::kAuthorEmail;
    mail += R"(">Email The Author of Corvik</A></I>)";
    write();
    write("</CENTER>");
    write("</BODY>");
    write("</HTML>");
  }

  const SchemeRecord& scheme_;
  const rt::Listing& listing_;
  PageProgress& progress_;
  const ShownImages* const images_;  // null: every picture shows itself
  const int across_;
  const int down_;
  const bool pathBlank_;
  const bool links_;
  PageWriter page_;
  std::string url_, nameText_;  // reused for the names that are not plain
  std::string imageUrl_;         // reused for the shown images
  std::int32_t pictures_ = 0;

  // The generator's working variables, under the names its algorithm gives them: the line
  // being assembled, the listing names taken so far (the attempt that meets the end counted
  // too), the column of the picture in its row, and that row's names cut to 12 (a blank slot
  // holds no picture).
  std::string HTML_LINE;
  std::int32_t PICTURE_COUNT = 0;
  std::int32_t COLUMN_INDEX = 0;
  std::array<Str<12>, kMostAcross> ROW_FILES{};
};

}  // namespace

PageOutcome makePage(const SchemeRecord& scheme, const rt::Listing& listing, PageProgress& progress,
                     const std::string& file, const ShownImages* images) {
  Generation generation(scheme, listing, progress, images);
  return generation.run(file);
}

std::vector<std::string> namesOnThePage(const SchemeRecord& scheme, const rt::Listing& listing) {
  const std::int64_t capacity =
      std::int64_t{std::clamp<int>(scheme.ACROSS, 0, kMostAcross)} * std::int64_t{std::max<int>(scheme.DOWN, 0)};
  std::vector<std::string> names;
  const std::size_t shown = static_cast<std::size_t>(std::min<std::int64_t>(capacity, listing.size()));
  for (std::size_t i = 0; i < shown; ++i) {
    std::string_view name = listing[i];
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    if (!name.empty()) names.emplace_back(name);
  }
  return names;
}

std::vector<std::string> picturesOnPage(const SchemeRecord& scheme, std::string_view page) {
  const std::string cell = std::string(kPictureOpen) + referencePrefix(scheme);
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::vector<std::string> names;
  for (std::size_t at = page.find(cell); at != std::string_view::npos; at = page.find(cell, at)) {
    at += cell.size();
    const std::size_t end = page.find('"', at);
    if (end == std::string_view::npos) break;
    std::string name;
    for (std::size_t i = at; i < end; ++i) {
      if (page[i] == '%' && i + 2 < end && hex(page[i + 1]) >= 0 && hex(page[i + 2]) >= 0) {
        name += static_cast<char>(hex(page[i + 1]) * 16 + hex(page[i + 2]));
        i += 2;
      } else {
        name += page[i];
      }
    }
    if (!name.empty()) names.push_back(std::move(name));
    at = end;
  }
  return names;
}

}  // namespace pages
