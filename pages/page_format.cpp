// The page, line by line. The listing is streamed: one line read, its picture cell written,
// only the current row's name cells held until the row of names follows, so memory does not
// depend on the size of the directory. No line is cut: a long URL, path or file name never
// leaves a broken tag. How names and fields are escaped is page_text's; how the cells are
// copied fast is page_writer's.
#include "pages/page_format.h"

#include <algorithm>
#include <cstring>

#include "build_settings.h"
#include "data/state.h"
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
std::string referencePrefix() {
  std::string prefix;
  if (CRV.PATH.blank()) return prefix;
  text::appendAttributeField(prefix, CRV.URL.clip());  // as typed
  // The listing takes a backslash as a separator, so the reference does as well.
  std::string path = CRV.PATH.clip();
  std::replace(path.begin(), path.end(), '\\', '/');
  text::appendUrlEncoded(prefix, path);
  return prefix;
}

// The fixed parts of every picture's cells, made once: a cell is then a few copies.
CellParts cellParts() {
  const std::string prefix = referencePrefix();
  std::string pictureClose = "\"";
  if (CRV.WIDTH != 0) {
    pictureClose += " WIDTH=";
    appendNumber(pictureClose, CRV.WIDTH);
    pictureClose += " HEIGHT=";
    appendNumber(pictureClose, CRV.HEIGHT);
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

// A plain name in the current directory.
bool validPageName(const std::string& name) {
  return !name.empty() && name.find('/') == std::string::npos && name.find("..") == std::string::npos &&
         rt::validTextFileName(name);
}

class Generation {
 public:
  Generation(PageProgress& progress, const ShownImages* images)
      : progress_(progress),
        images_(images),
        across_(std::clamp<int>(CRV.ACROSS, 0, kMostAcross)),
        down_(std::max<int>(CRV.DOWN, 0)),
        pathBlank_(CRV.PATH.blank()),
        links_(CRV.LINKS.clip() != "NO"),
        page_(cellParts()) {
    HTML_LINE.reserve(1024);
  }

  PageOutcome run(const std::string& file) {
    ACTION_MESSAGE = "";
    RUN_COMMAND = "";
    HTML_LINE.clear();
    for (auto& slot : ROW_FILES) slot = "";
    PICTURE_COUNT = 0;
    COLUMN_INDEX = 0;
    progress_.started();

    const std::string pageName = CRV.FILENAME.clip();
    if (!validPageName(pageName))
      return failed("Trouble CREATING HTML file", rt::errorTextFor(rt::err::kInvalidFilename));
    if (!page_.create(file.empty() ? pageName : file)) return failed("Trouble CREATING HTML file", page_.errorText());
    if (!listing_.open("CIN.TXT") || !listing_.set()) {
      const std::string why =
          listing_.errorCode() == rt::err::kEndOfFile ? "CIN.TXT lists no pictures" : listing_.errorText();
      closeBoth();
      return failed("Trouble OPENING Temp file", why);
    }
    head();
    const bool readOk = body();
    const std::string readError = readOk ? std::string() : listing_.errorText();
    if (readOk) foot();
    const bool written = closeBoth();
    if (!readOk) return failed("Trouble With NEXT Input", readError);
    if (!written) return failed("Trouble WRITING HTML file", page_.errorText());
    return PageOutcome{.pictures = pictures_};
  }

 private:
  PageOutcome failed(std::string message, std::string reason) const {
    return PageOutcome{.failure = std::move(message), .reason = std::move(reason), .pictures = pictures_};
  }

  bool closeBoth() {
    listing_.close();
    return page_.close();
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
    text::appendField(line(), CRV.TITLE.clip());
    write();
    write("</TITLE>");
    write("</HEAD>");

    std::string& body = line();
    body += "<BODY";
    appendAttribute(body, " BGCOLOR=", CRV.BGCOLOR.clip());
    body += " BACKGROUND=\"";
    text::appendAttributeField(body, CRV.BGIMAGE.clip());
    body += "\"";
    appendAttribute(body, " TEXT=", CRV.TEXT.clip());
    appendAttribute(body, " LINK=", CRV.LINK.clip());
    appendAttribute(body, " ALINK=", CRV.ALINK.clip());
    appendAttribute(body, " VLINK=", CRV.VLINK.clip());
    body += ">";
    write();

    write(kTop);
    write("<CENTER>");
    std::string& h1 = line();
    h1 += "<H1>";
    text::appendField(h1, CRV.TITLE.clip());
    h1 += "</H1>";
    write();

    std::string& table = line();
    table += "<TABLE";
    appendNonZero(table, " BORDER=", CRV.BORDER);
    appendNonZero(table, " CELLPADDING=", CRV.CELLPADDING);
    appendNonZero(table, " CELLSPACING=", CRV.CELLSPACING);
    if (!CRV.TBCOLOR.blank()) appendAttribute(table, " BORDERCOLOR=", CRV.TBCOLOR.clip());
    if (!CRV.TBGCOLOR.blank()) appendAttribute(table, " BGCOLOR=", CRV.TBGCOLOR.full());
    table += ">";
    write();
  }

  // Rows of ACROSS pictures, at most DOWN of them; false when a listing line could not be read.
  bool body() {
    const std::int32_t capacity = std::int32_t{down_} * std::int32_t{across_};
    while (!listing_.eof() && PICTURE_COUNT < capacity) {
      write(kRowOpen);
      bool namesEnded = !links_;  // the row of names stops at the first blank name
      for (COLUMN_INDEX = 1; COLUMN_INDEX <= across_; ++COLUMN_INDEX) {
        ++PICTURE_COUNT;
        std::string_view name;
        if (!listing_.next(name)) {
          if (listing_.errorCode() == rt::err::kEndOfFile) break;
          return false;
        }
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
    return true;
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
    const auto shown = images_->find(name);
    if (shown == images_->end()) {
      page_.pictureCell(url);
      return;
    }
    imageUrl_.clear();
    text::appendUrlEncoded(imageUrl_, shown->second);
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

  PageProgress& progress_;
  const ShownImages* const images_;  // null: every picture shows itself
  const int across_;
  const int down_;
  const bool pathBlank_;
  const bool links_;
  PageWriter page_;
  rt::TextFile listing_;
  std::string url_, nameText_;  // reused for the names that are not plain
  std::string imageUrl_;         // reused for the shown images
  std::int32_t pictures_ = 0;
};

}  // namespace

PageOutcome makePageFromListing(PageProgress& progress, const std::string& file, const ShownImages* images) {
  Generation generation(progress, images);
  return generation.run(file);
}

}  // namespace pages
