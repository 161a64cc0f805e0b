// CREATE_HTML: the picture-gallery page of the current scheme, from a listing of its pictures.
//
// The listing is streamed: one line read, its picture cell written, only the current row's
// name cells held until the row of names follows, so memory does not depend on the size of
// the directory. No line is cut: a long URL, path or file name never leaves a broken tag.
// The page is plain ASCII. In every link and image source the path and file name are a URL
// path, each byte outside A-Z a-z 0-9 - . _ ~ / written as %XX, so that every name reaches
// its file. In the text under a picture & < > are entities, a double quote is &#34; (HTML 3.2
// has no &quot;) and every character outside ASCII is a numeric character reference. Scheme
// fields are otherwise written as typed, so a title may hold markup on purpose; only in a
// quoted attribute value (URL, BGIMAGE) a double quote and an ampersand are references.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "build_settings.h"
#include "data/state.h"
#include "pages/create_html_page.h"
#include "pages/procedures.h"
#include "runtime/cp437.h"
#include "runtime/text_file.h"
#include "screen/screen.h"
#include "shell/runner.h"

namespace {

constexpr int kMaxAcross = 24;            // the slots of ROW_FILES
constexpr std::int64_t kDrawEveryMs = 33;  // about 30 frames a second at most
constexpr int kFilesPerClockRead = 64;     // reading the clock costs about as much as a file
constexpr std::size_t kShownWidth = 45;    // the processing window's file field

const scr::ScreenDef& processingWindow() {
  static const scr::ScreenDef def{
      .size = scr::Size{6, 80},
      .at = scr::Pos{10, 1},
      .colour = 0x2F,
      .help = "",
      .elements = {
          scr::Box{{1, 1}, {6, 80}, scr::Line::Double},
          scr::Text{{3, 6}, "I am Processing :"},
          scr::Display{{3, 24}, static_cast<int>(kShownWidth), 0x0F},
      }};
  return def;
}

// ---- Characters ---------------------------------------------------------------------------

// One character of a file name at s[i]: a well-formed UTF-8 sequence (the names on a disk of
// today), otherwise a single byte read as code page 437. Returns its length; *cp its code point.
std::size_t nameChar(std::string_view s, std::size_t i, char32_t* cp) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  auto cont = [&](std::size_t k) { return i + k < s.size() && (byte(k) & 0xC0) == 0x80; };
  if (b0 >= 0xC2 && b0 <= 0xDF && cont(1)) {
    *cp = (char32_t(b0 & 0x1F) << 6) | (byte(1) & 0x3F);
    return 2;
  }
  if (b0 >= 0xE0 && b0 <= 0xEF && cont(1) && cont(2)) {
    const unsigned char b1 = byte(1);
    if ((b0 == 0xE0 && b1 >= 0xA0) || (b0 == 0xED && b1 < 0xA0) || (b0 != 0xE0 && b0 != 0xED)) {
      *cp = (char32_t(b0 & 0x0F) << 12) | (char32_t(b1 & 0x3F) << 6) | (byte(2) & 0x3F);
      return 3;
    }
  }
  if (b0 >= 0xF0 && b0 <= 0xF4 && cont(1) && cont(2) && cont(3)) {
    const unsigned char b1 = byte(1);
    if ((b0 == 0xF0 && b1 >= 0x90) || (b0 == 0xF4 && b1 < 0x90) || (b0 > 0xF0 && b0 < 0xF4)) {
      *cp = (char32_t(b0 & 0x07) << 18) | (char32_t(b1 & 0x3F) << 12) | (char32_t(byte(2) & 0x3F) << 6) |
            (byte(3) & 0x3F);
      return 4;
    }
  }
  *cp = b0 < 0x80 && b0 >= 0x20 && b0 != 0x7F ? char32_t(b0) : rt::cp437ToUnicode(b0);
  return 1;
}

// Bytes that cannot go into the page as they are: controls, DEL and everything above ASCII.
constexpr bool plainAscii(unsigned char b) { return b >= 0x20 && b < 0x7F; }

void appendReference(std::string& out, char32_t cp) {
  out += "&#";
  out += std::to_string(static_cast<std::uint32_t>(cp));
  out += ';';
}

// A scheme field as typed; only its characters outside ASCII become references.
void appendField(std::string& out, std::string_view field) {
  for (const char c : field) {
    const auto b = static_cast<unsigned char>(c);
    if (plainAscii(b)) {
      out += c;
    } else {
      const char32_t cp = rt::cp437ToUnicode(b);
      if (cp == U' ') out += ' ';
      else appendReference(out, cp);
    }
  }
}

// A scheme field inside a quoted attribute value: as typed, except that a double quote, which
// would end the value, is &#34; and an ampersand, which would start a reference, is &amp;.
void appendAttributeField(std::string& out, std::string_view field) {
  for (std::size_t from = 0; from < field.size();) {
    const std::size_t at = std::min(field.find_first_of("\"&", from), field.size());
    appendField(out, field.substr(from, at - from));
    if (at < field.size()) out += field[at] == '"' ? "&#34;" : "&amp;";
    from = at + 1;
  }
}

// ---- File names --------------------------------------------------------------------------

// Bytes a URL path carries as they are: RFC 3986's unreserved characters and the separator.
constexpr bool urlPlain(unsigned char b) {
  return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' || b == '.' ||
         b == '_' || b == '~' || b == '/';
}

// Looked up once per byte: the generator checks every name of a large directory.
constexpr std::array<bool, 256> kUrlPlainByte = [] {
  std::array<bool, 256> plain{};
  for (int b = 0; b < 256; ++b) plain[b] = urlPlain(static_cast<unsigned char>(b));
  return plain;
}();

// How many leading bytes of a name go into a URL as they are. Names of eight bytes or more
// are first checked sixteen bytes at a time (two eight-byte loads, the last overlapping).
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
  std::size_t i = 0;
  while (i < name.size() && kUrlPlainByte[static_cast<unsigned char>(name[i])]) ++i;
  return i;
}

// bytes[from..] as a URL path: plain bytes as they are, every other byte as %XX.
void appendUrlEncoded(std::string& out, std::string_view bytes, std::size_t from = 0) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (std::size_t i = from; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (kUrlPlainByte[b]) {
      out += static_cast<char>(b);
    } else {
      const char encoded[3] = {'%', kHex[b >> 4], kHex[b & 0x0F]};
      out.append(encoded, 3);
    }
  }
}

// A name as text: & < > as entities, a double quote as &#34;, controls, DEL and every
// character outside ASCII as numeric character references.
void appendNameText(std::string& out, std::string_view name) {
  for (std::size_t i = 0; i < name.size();) {
    const char c = name[i];
    switch (c) {
      case '&': out += "&amp;"; ++i; continue;
      case '<': out += "&lt;"; ++i; continue;
      case '>': out += "&gt;"; ++i; continue;
      case '"': out += "&#34;"; ++i; continue;
      default: break;
    }
    if (plainAscii(static_cast<unsigned char>(c))) {
      out += c;
      ++i;
      continue;
    }
    char32_t cp = 0;
    i += nameChar(name, i, &cp);
    appendReference(out, cp);
  }
}

// The first `count` characters of a name and how many there were.
std::string_view firstChars(std::string_view name, std::size_t count, std::size_t* got) {
  std::size_t i = 0, n = 0;
  char32_t cp = 0;
  while (i < name.size() && n < count) {
    i += nameChar(name, i, &cp);
    ++n;
  }
  *got = n;
  return name.substr(0, i);
}

// The name as the processing window shows it, in code page 437.
void appendForScreen(std::string& out, std::string_view name) {
  if (std::all_of(name.begin(), name.end(), [](char c) { return plainAscii(static_cast<unsigned char>(c)); })) {
    out += name;
    return;
  }
  for (std::size_t i = 0; i < name.size();) {
    if (plainAscii(static_cast<unsigned char>(name[i]))) {
      out += name[i++];
      continue;
    }
    char32_t cp = 0;
    i += nameChar(name, i, &cp);
    out += static_cast<char>(rt::unicodeToCp437(cp));
  }
}

void appendNumber(std::string& out, long value) { out += std::to_string(value); }

// ---- The page -----------------------------------------------------------------------------

// A fixed piece of every cell, kept with room to spare after it, so that it is copied in
// whole 16-byte blocks, however long it is.
class Piece {
 public:
  static constexpr std::size_t kSpare = 16;  // what a copy may write beyond the piece
  Piece() = default;
  explicit Piece(std::string_view text) : bytes_(text), size_(text.size()) {
    bytes_.resize((size_ + kSpare - 1) / kSpare * kSpare, ' ');
  }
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

// n blanks (at most 16) at `out`, which has 16 bytes to spare; returns their end.
char* blanks(char* out, std::size_t n) {
  std::memset(out, ' ', 16);
  return out + n;
}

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
  void grow(std::size_t need) {
    const std::size_t capacity = std::max({need, 2 * capacity_, std::size_t{4096}});
    auto bigger = std::make_unique_for_overwrite<char[]>(capacity);
    if (size_ > 0) std::memcpy(bigger.get(), bytes_.get(), size_);
    bytes_ = std::move(bigger);
    capacity_ = capacity;
  }
  std::unique_ptr<char[]> bytes_;
  std::size_t size_ = 0, capacity_ = 0;
};

class Generation {
 public:
  explicit Generation(pages::PageProgress& progress)
      : progress_(progress),
        across_(std::clamp<int>(CRV.ACROSS, 0, kMaxAcross)),
        down_(std::max<int>(CRV.DOWN, 0)),
        pathBlank_(CRV.PATH.blank()),
        links_(CRV.LINKS.clip() != "NO") {
    // The fixed pieces of every cell, built once: a cell is then five copies.
    std::string prefix;  // URL + PATH, as they go into references
    if (!pathBlank_) {
      appendAttributeField(prefix, CRV.URL.clip());  // as typed
      // The listing takes a backslash as a separator, so the reference does as well.
      std::string path = CRV.PATH.clip();
      std::replace(path.begin(), path.end(), '\\', '/');
      appendUrlEncoded(prefix, path);
    }
    pictureOpen_ = Piece(R"(<TD ALIGN = CENTER><A HREF=")" + prefix);
    pictureMiddle_ = Piece(R"(" Target="NEW WINDOW"><IMG SRC=")" + prefix);
    std::string close = "\"";
    if (CRV.WIDTH != 0) {
      close += " WIDTH=";
      appendNumber(close, CRV.WIDTH);
      close += " HEIGHT=";
      appendNumber(close, CRV.HEIGHT);
    }
    close += " BORDER=0></A></TD>";
    pictureClose_ = Piece(close);
    nameOpen_ = Piece(R"(<TD align= center><A href=")" + prefix);
    HTML_LINE.reserve(1024);
  }

  // Writes the page into `file`, CRV:FILENAME when empty.
  pages::PageOutcome run(const std::string& file) {
    ACTION_MESSAGE = "";
    RUN_COMMAND = "";
    HTML_LINE.clear();
    for (auto& slot : ROW_FILES) slot = "";
    PICTURE_COUNT = 0;
    COLUMN_INDEX = 0;

    progress_.started();

    const std::string pageName = CRV.FILENAME.clip();
    if (!validPageName(pageName)) return fail("Trouble CREATING HTML file", rt::errorTextFor(rt::err::kInvalidFilename));
    if (!page_.create(file.empty() ? pageName : file)) return fail("Trouble CREATING HTML file", page_.errorText());
    if (!listing_.open("CIN.TXT") || !listing_.set()) {
      const bool empty = listing_.errorCode() == rt::err::kEndOfFile;
      const std::string why = empty ? "CIN.TXT lists no pictures" : listing_.errorText();
      closeBoth();
      return fail("Trouble OPENING Temp file", why);
    }
    head();
    const bool readOk = body();
    const std::string readError = readOk ? std::string() : listing_.errorText();
    if (readOk) foot();
    const bool written = closeBoth();
    if (!readOk) return fail("Trouble With NEXT Input", readError);
    if (!written) return fail("Trouble WRITING HTML file", writeError_);
    return outcome_;
  }

 private:
  // A plain name in the current directory.
  static bool validPageName(const std::string& name) {
    return !name.empty() && name.find('/') == std::string::npos && name.find("..") == std::string::npos &&
           rt::validTextFileName(name);
  }

  pages::PageOutcome fail(std::string failure, std::string reason) {
    outcome_.failure = std::move(failure);
    outcome_.reason = std::move(reason);
    return outcome_;
  }

  bool closeBoth() {
    listing_.close();
    const bool closed = page_.close();
    if (!closed) noteWriteError();
    return written_ && closed;
  }

  // The first write failure's text, for the outcome.
  void noteWriteError() {
    if (writeError_.empty()) writeError_ = page_.errorText();
  }

  std::string& line() {
    HTML_LINE.clear();
    return HTML_LINE;
  }
  void write() {
    if (!page_.append(HTML_LINE)) {
      written_ = false;
      noteWriteError();
    }
  }
  void write(std::string_view literal) {
    line() += literal;
    write();
  }

  void head() {
    write(R"(<!DOCTYPE HTML PUBLIC "-//W3C//DTD HTML 3.2 Final//EN">)");
    write("<HTML>");
    write("<HEAD>");
    write("<TITLE>");
    appendField(line(), CRV.TITLE.clip());
    write();
    write("</TITLE>");
    write("</HEAD>");
    std::string& body = line();
    body += "<BODY BGCOLOR=";
    appendField(body, CRV.BGCOLOR.clip());
    body += " BACKGROUND=\"";
    appendAttributeField(body, CRV.BGIMAGE.clip());
    body += "\" TEXT=";
    appendField(body, CRV.TEXT.clip());
    body += " LINK=";
    appendField(body, CRV.LINK.clip());
    body += " ALINK=";
    appendField(body, CRV.ALINK.clip());
    body += " VLINK=";
    appendField(body, CRV.VLINK.clip());
    body += ">";
    write();
    write(R"(<A NAME="TOP"></A>)");
    write("<CENTER>");
    std::string& h1 = line();
    h1 += "<H1>";
    appendField(h1, CRV.TITLE.clip());
    h1 += "</H1>";
    write();
    std::string& table = line();
    table += "<TABLE";
    if (CRV.BORDER != 0) {
      table += " BORDER=";
      appendNumber(table, CRV.BORDER);
    }
    if (CRV.CELLPADDING != 0) {
      table += " CELLPADDING=";
      appendNumber(table, CRV.CELLPADDING);
    }
    if (CRV.CELLSPACING != 0) {
      table += " CELLSPACING=";
      appendNumber(table, CRV.CELLSPACING);
    }
    if (!CRV.TBCOLOR.blank()) {
      table += " BORDERCOLOR=";
      appendField(table, CRV.TBCOLOR.clip());
    }
    if (!CRV.TBGCOLOR.blank()) {
      table += " BGCOLOR=";
      appendField(table, CRV.TBGCOLOR.full());
    }
    table += ">";
    write();
  }

  // False when a listing line could not be read.
  bool body() {
    const std::int32_t capacity = std::int32_t{down_} * std::int32_t{across_};
    while (!listing_.eof() && PICTURE_COUNT < capacity) {
      write("<TR>");
      nameRow_.clear();
      bool namesEnded = !links_;  // the row of names stops at the first blank name
      for (COLUMN_INDEX = 1; COLUMN_INDEX <= across_; ++COLUMN_INDEX) {
        ++PICTURE_COUNT;
        std::string_view name;
        if (!listing_.next(name)) {
          if (listing_.errorCode() == rt::err::kEndOfFile) break;
          return false;
        }
        while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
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
          appendUrlEncoded(url_, name, plain);
          url = url_;
        }
        pictureCell(url);
        ++outcome_.pictures;
        if (!namesEnded) {
          namesEnded = slot.full().find_first_not_of(' ') == std::string_view::npos;
          if (!namesEnded) nameCell(name, url, fast);
        }
      }
      write("</TR>");
      write("");
      if (links_) {
        write("<TR>");
        if (!page_.appendLines(nameRow_.view())) {
          written_ = false;
          noteWriteError();
        }
        write("</TR>");
        write("");
      }
      for (int column = 1; column <= across_; ++column) ROW_FILES[column - 1].fill(' ');
    }
    progress_.pictured();
    return true;
  }

  // Copies a short piece without a call: two overlapping fixed-size moves cover any length
  // up to twice their size. The pieces of a cell are mostly 8 to 64 bytes.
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

  // The picture cell, written straight into the page's buffer when it has room; through
  // HTML_LINE otherwise, so that append says why it could not.
  void pictureCell(std::string_view url) {
    const std::size_t most =
        pictureOpen_.size() + pictureMiddle_.size() + pictureClose_.size() + 2 * url.size() + Piece::kSpare;
    auto fill = [&](char* out) {
      out = pictureOpen_.copyTo(out);
      out = put(out, url);
      out = pictureMiddle_.copyTo(out);
      out = put(out, url);
      return pictureClose_.copyTo(out);
    };
    if (char* out = page_.beginLine(most)) {
      page_.endLine(fill(out));
      return;
    }
    HTML_LINE.resize(most);
    HTML_LINE.resize(static_cast<std::size_t>(fill(HTML_LINE.data()) - HTML_LINE.data()));
    write();
  }

  // The name cell, kept for the row of names. The link goes to the whole name; its text is
  // the name's first 12 characters, padded to 12 (with a blank PATH a shorter name is padded
  // in the link as well, after its encoded form). `plain`: the name is its own text.
  void nameCell(std::string_view name, std::string_view url, bool plain) {
    std::size_t chars = 0;
    std::string_view text;
    if (plain) {
      text = name.substr(0, std::min<std::size_t>(name.size(), 12));
      chars = text.size();
    } else {
      nameText_.clear();
      appendNameText(nameText_, firstChars(name, 12, &chars));
      text = nameText_;
    }
    const std::size_t pad = 12 - chars;
    const std::size_t linkPad = pathBlank_ ? pad : 0;
    char* out = nameRow_.extend(nameOpen_.size() + url.size() + linkPad + nameTarget_.size() + text.size() + pad +
                                nameClose_.size() + Piece::kSpare);
    const char* start = out;
    out = nameOpen_.copyTo(out);
    out = put(out, url);
    out = blanks(out, linkPad);
    out = nameTarget_.copyTo(out);
    out = put(out, text);
    out = blanks(out, pad);
    out = nameClose_.copyTo(out);
    nameRow_.endLine(static_cast<std::size_t>(out - start));
  }

  void foot() {
    write("</TABLE>");
    write("<P>");
    write(R"(<H2><A HREF="#TOP">Go To Top of Page</A></H2>)");
    write("<P>");
    write("<B>This page was produced by a program called Corvik</B>");
    write("<P>");
    std::string& mail = line();
    mail += R"(<I><A HREF="mailto:)";
    mail += build::kAuthorEmail;
    mail += R"(">Email The Author of Corvik</A></I>)";
    write();
    write("</CENTER>");
    write("</BODY>");
    write("</HTML>");
  }

  pages::PageProgress& progress_;
  const int across_;
  const int down_;
  const bool pathBlank_;
  const bool links_;
  Piece pictureOpen_, pictureMiddle_, pictureClose_, nameOpen_;
  const Piece nameTarget_{R"(" TARGET="NEW WINDOW">)"}, nameClose_{"</A></TD>"};
  rt::TextFile page_;
  rt::TextFile listing_;
  bool written_ = true;
  std::string writeError_;
  pages::PageOutcome outcome_;
  std::string url_, nameText_;  // reused for the names that are not plain
  LineStore nameRow_;  // the row of names, written after the row of pictures
};

// The processing window: open from the start of a generation until the caller lets it go, so
// that a failure's message box is shown over it.
class ProcessingWindow final : public pages::PageProgress {
 public:
  void started() override {
    window_.emplace(processingWindow());
    scr::refresh();
    shownPath_ = CRV.PATH.clip();
  }
  void picture(std::string_view name, bool plain) override { show(name, plain); }
  void pictured() override {
    if (pendingDraw_) scr::refresh();  // the last file is always drawn
  }

 private:
  // The file field shows PATH and the name for every file; the terminal is drawn at most
  // about 30 times a second, so a large directory is not held up by it. PATH is put in once,
  // then only the name part is written again.
  void show(std::string_view name, bool plain) {
    if (!plain) {
      screenName_.clear();
      appendForScreen(screenName_, name);
      name = screenName_;
    }
    const std::size_t at = std::min(shownPath_.size(), kShownWidth);
    if (!pathShown_) {
      std::string field = shownPath_.substr(0, at);
      field.resize(kShownWidth, ' ');
      window_->setDisplay(1, field);
      fileField_ = window_->displayWriter(1);
      pathShown_ = true;
    }
    // Only the cells of this name change, and those of the previous one beyond it.
    static constexpr std::string_view kBlanks("                                             ", kShownWidth);
    const std::size_t n = std::min(name.size(), kShownWidth - at);
    fileField_.write(at, name.substr(0, n));
    if (shownLength_ > n) fileField_.write(at + n, kBlanks.substr(0, shownLength_ - n));
    shownLength_ = n;
    pendingDraw_ = true;
    if (drawnOnce_ && ++sinceClock_ < kFilesPerClockRead) return;
    sinceClock_ = 0;
    const std::int64_t now = scr::clockMs();
    if (!drawnOnce_ || now - lastDraw_ >= kDrawEveryMs) {
      scr::refresh();
      lastDraw_ = now;
      drawnOnce_ = true;
      pendingDraw_ = false;
    }
  }

  std::optional<scr::OpenScreen> window_;
  std::string shownPath_;
  std::string screenName_;        // a name that is not plain, as the screen shows it
  scr::DisplayWriter fileField_;  // the file field once PATH is in it
  bool pathShown_ = false;
  std::size_t shownLength_ = 0;  // cells of the file field the last name took after PATH
  std::int64_t lastDraw_ = 0;
  bool drawnOnce_ = false;
  bool pendingDraw_ = false;
  int sinceClock_ = 0;
};

}  // namespace

namespace pages {

PageOutcome createPage(PageProgress& progress, const std::string& file) {
  PageOutcome refused;
  if (CRV.SWITCH.clip() == "NoCreate") {
    refused.failure = "Create Not Allowed";
    return refused;
  }
  if (CRV.ACROSS > kMaxAcross) {
    refused.failure = "Number Across must be 24 or less";
    return refused;
  }
  // A listing that failed leaves CIN.TXT as an earlier run wrote it: no page from that.
  const shell::RunResult listed = shell::runResident(shell::listingCommand(CRV.PATH.clip() + CRV.MASK.clip()));
  if (!listed.builtInFailure.empty()) {
    refused.failure = listed.builtInFailure;
    return refused;
  }
  Generation generation(progress);
  return generation.run(file);
}

void writePageFromListing() {
  ProcessingWindow window;
  Generation generation(window);
  const PageOutcome outcome = generation.run("");
  if (!outcome.made()) MSG_BOX(outcome.failure);
}

}  // namespace pages

void CREATE_HTML() {
  ProcessingWindow window;  // opened once the listing is there
  const pages::PageOutcome outcome = pages::createPage(window);
  if (!outcome.made()) MSG_BOX(outcome.failure);
}
