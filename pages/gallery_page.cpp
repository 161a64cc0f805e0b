// The gallery page, written as the 3.2 page is: what every picture's line holds that does not
// depend on the picture is made once, and each line is built straight in the page's buffer,
// a plain name (the common case) checked sixteen bytes at a time and then copied as it is.
#include "pages/gallery_page.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>
#include <optional>

#include "build_settings.h"
#include "pages/contrast.h"
#include "pages/css_colour.h"
#include "pages/page_text.h"
#include "pages/page_writer.h"
#include "runtime/cp437.h"
#include "runtime/posix_io.h"
#include "runtime/text_file.h"

namespace pages::gallery {

namespace {

// ---- Fixed parts ------------------------------------------------------------------------------

constexpr std::string_view kGeneratorOpen = R"(<meta name="generator" content="Corvik )";
// A cell the 3.2 page would have: the browser's own table spacing and padding.
constexpr int kDefaultSpacing = 2, kDefaultPadding = 1;
// The width of a cell's picture box when neither the scheme nor a thumbnail gives one.
constexpr int kDefaultBox = 160;
// Without a limit across, the pictures that a row this wide holds are loaded at once.
constexpr int kWideScreen = 1920;
// Up to this many pages the navigation names every one; past it, the first, the last and
// those near the current page.
constexpr int kAllPagesNamed = 9;
constexpr int kNearPages = 2;
// How much of a page is read to tell whether Corvik wrote it.
constexpr std::size_t kOwnPageProbe = 4096;
// Browsers' colours for a page that sets none.
constexpr css::Rgb kWhite{255, 255, 255}, kBlack{0, 0, 0}, kDefaultLink{0x00, 0x00, 0xEE},
    kDefaultVisited{0x55, 0x1A, 0x8B};

std::string generatorLine() { return std::string(kGeneratorOpen) + build::kVersion + "\">"; }

// ---- Text -------------------------------------------------------------------------------------

// & < > " as the references HTML5 has for them; false for any other character.
bool appendReference(std::string& out, char32_t cp) {
  switch (cp) {
    case U'&': out += "&amp;"; return true;
    case U'<': out += "&lt;"; return true;
    case U'>': out += "&gt;"; return true;
    case U'"': out += "&quot;"; return true;
    default: return false;
  }
}

// A code point HTML may not carry, even as a reference: the C1 controls and the noncharacters.
bool unshowable(char32_t cp) {
  return (cp >= 0x80 && cp <= 0x9F) || (cp >= 0xFDD0 && cp <= 0xFDEF) || (cp & 0xFFFE) == 0xFFFE;
}

// A scheme field (code page 437) as UTF-8 text, fit for text and for a quoted attribute.
void appendFieldText(std::string& out, std::string_view field) {
  for (const char c : field) {
    const char32_t cp = rt::cp437ToUnicode(static_cast<unsigned char>(c));
    if (!appendReference(out, cp)) rt::appendUtf8(out, cp);
  }
}

// A file name as UTF-8 text, fit for text and for a quoted attribute: well-formed UTF-8 as it
// is, U+FFFD for each byte that is not part of it, a control byte as its code page 437 glyph.
void appendNameText(std::string& out, std::string_view name) {
  for (std::size_t i = 0; i < name.size();) {
    const auto b = static_cast<unsigned char>(name[i]);
    if (text::plainAscii(b)) {
      if (!appendReference(out, b)) out += static_cast<char>(b);
      ++i;
      continue;
    }
    char32_t cp = 0;
    const std::size_t n = text::nameChar(name, i, &cp);
    if (n == 1 && b >= 0x80) cp = U'\uFFFD';  // a byte outside any well-formed sequence
    if (unshowable(cp)) cp = U'\uFFFD';
    rt::appendUtf8(out, cp);
    i += n;
  }
}

// ---- Paths ------------------------------------------------------------------------------------

// Whether two dots stand together anywhere in `s`: sixteen places at a time.
bool twoDots(std::string_view s) {
  std::size_t i = 0;
#ifdef __SSE2__
  const __m128i dot = _mm_set1_epi8('.');
  for (; i + 17 <= s.size(); i += 16) {
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i + 1));
    if (_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(here, dot), _mm_cmpeq_epi8(next, dot))) != 0) return true;
  }
#endif
  for (; i + 1 < s.size(); ++i)
    if (s[i] == '.' && s[i + 1] == '.') return true;
  return false;
}

// A path relative to the page's folder that stays inside it: not absolute, no ".." step.
bool staysInside(std::string_view path) {
  if (!path.empty() && path.front() == '/') return false;
  if (!twoDots(path)) return true;  // two paths a picture, nearly all without a ".." to look for
  for (std::size_t from = 0; from <= path.size();) {
    const std::size_t to = std::min(path.find('/', from), path.size());
    if (path.substr(from, to - from) == "..") return false;
    from = to + 1;
  }
  return true;
}

// PATH as the listing and the 3.2 page take it: a backslash is a separator.
std::string schemePath(const SchemeRecord& scheme) {
  std::string path = scheme.PATH.clip();
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

std::string urlOf(std::string_view bytes) {
  std::string url;
  text::appendUrlEncoded(url, bytes);
  return url;
}

// A plain name in the page's folder.
bool validPageName(const std::string& name) {
  return !name.empty() && name.find('/') == std::string::npos && name.find("..") == std::string::npos &&
         rt::validTextFileName(name);
}

bool blankName(std::string_view name) { return name.find_first_not_of(' ') == std::string_view::npos; }

// The largest side a thumbnail is taken to have; a larger one is not a thumbnail's size.
constexpr int kMostThumbnailSide = 1 << 16;

bool usable(const Thumbnail& t) {
  return !t.file.empty() && t.width > 0 && t.height > 0 && t.width <= kMostThumbnailSide &&
         t.height <= kMostThumbnailSide && staysInside(t.file);
}

// ---- The page file ----------------------------------------------------------------------------

// A page's bytes on their way to its file: built in a block, written out whole blocks at a time.
class PageBytes {
 public:
  static constexpr std::size_t kBlock = rt::TextFile::kBlock;

  explicit PageBytes(int fd) : fd_(fd), bytes_(std::make_unique_for_overwrite<char[]>(kBlock)), capacity_(kBlock) {}

  // Room for `most` bytes at the end, to be ended with done().
  char* room(std::size_t most) {
    if (most > capacity_ - used_) makeRoom(most);
    return bytes_.get() + used_;
  }
  void done(char* end) { used_ = static_cast<std::size_t>(end - bytes_.get()); }
  void add(std::string_view s) {
    char* out = room(s.size());
    std::memcpy(out, s.data(), s.size());
    done(out + s.size());
  }
  // Writes out what is left; 0, or the errno of the first write that failed.
  int finish() {
    flush();
    return error_;
  }

 private:
  void flush() {
    if (error_ == 0 && used_ > 0) error_ = rt::writeAll(fd_, bytes_.get(), used_);
    used_ = 0;
  }
  void makeRoom(std::size_t most) {
    flush();
    if (most > capacity_) {
      bytes_ = std::make_unique_for_overwrite<char[]>(most);
      capacity_ = most;
    }
  }

  int fd_;
  std::unique_ptr<char[]> bytes_;
  std::size_t capacity_, used_ = 0;
  int error_ = 0;
};

template <std::size_t N>
[[gnu::always_inline]] inline char* put(char* out, const char (&literal)[N]) {
  std::memcpy(out, literal, N - 1);
  return out + N - 1;
}
[[gnu::always_inline]] inline char* put(char* out, std::string_view s) {
  std::memcpy(out, s.data(), s.size());
  return out + s.size();
}
inline char* putNumber(char* out, int value) { return std::to_chars(out, out + 12, value).ptr; }

// ---- The gallery ------------------------------------------------------------------------------

// One picture as its line shows it: its URLs and its text, each a view of what the writer holds.
struct Shown {
  std::string_view url, text, one, two;
  int width = 0, height = 0;
  bool thumbnail = false, twice = false;
};

class Gallery {
 public:
  Gallery(const SchemeRecord& scheme, std::span<const Picture> pictures, int folderFd)
      : scheme_(scheme), pictures_(pictures), folder_(folderFd) {}

  Outcome run() {
    firstPage_ = scheme_.FILENAME.clip();
    if (!validPageName(firstPage_)) return fail(FailureKind::kBadPageName, firstPage_, "");
    const std::string path = schemePath(scheme_);
    if (!staysInside(path)) return fail(FailureKind::kPathOutsideFolder, "", scheme_.PATH.clip());
    prefix_ = urlOf(path);

    shown_.reserve(pictures_.size());
    for (const Picture& p : pictures_)
      if (!blankName(p.name)) shown_.push_back(&p);
    const int across = scheme_.ACROSS, down = scheme_.DOWN;
    const std::int64_t perPage = across >= 1 && down >= 1 ? std::int64_t{across} * down : 0;
    const std::int64_t total = static_cast<std::int64_t>(shown_.size());
    const std::int64_t count = perPage == 0 || total == 0 ? 1 : (total + perPage - 1) / perPage;
    pageCount_ = static_cast<int>(count);

    look();
    captions_ = scheme_.LINKS.clip() != "NO";
    title_.clear();
    appendFieldText(title_, scheme_.TITLE.clip());
    if (title_.empty()) title_ = "Pictures";
    firstRow_ = across >= 1 ? across : std::max(1, kWideScreen / (cell_ + spacing_));

    for (int number = 1; number <= pageCount_; ++number) {
      const std::size_t from = static_cast<std::size_t>(perPage == 0 ? 0 : (number - 1) * perPage);
      const std::size_t to = perPage == 0 ? shown_.size() : std::min(shown_.size(), from + static_cast<std::size_t>(perPage));
      if (!writePage(number, from, to)) {
        removeWritten(0);
        return std::move(outcome_);
      }
    }
    if (!replacePages()) return std::move(outcome_);
    removeStalePages();
    return std::move(outcome_);
  }

 private:
  Outcome fail(FailureKind kind, std::string file, std::string reason) {
    outcome_.failures.push_back(Failure{kind, std::move(file), std::move(reason)});
    return std::move(outcome_);
  }
  void failed(FailureKind kind, const std::string& file, int error) {
    outcome_.failures.push_back(Failure{kind, file, error == 0 ? std::string() : std::strerror(error)});
  }

  // ---- The look: the scheme's colours and table as CSS ----------------------------------------

  std::optional<css::Rgb> colour(std::string_view field, const Str<7>& value) {
    if (value.blank()) return std::nullopt;
    const auto rgb = css::parseColour(value.clip());
    if (!rgb) outcome_.leftOut.push_back(std::string(field) + ": \"" + value.clip() + "\" is not a CSS colour");
    return rgb;
  }

  void warnBelow(std::string_view fg, css::Rgb fore, std::string_view bg, css::Rgb back) {
    const double r = contrast::ratio(fore, back);
    if (r < contrast::kTextMinimum) outcome_.contrastWarnings.push_back({std::string(fg), std::string(bg), r});
  }

  void look() {
    const auto bg = colour("BGCOLOR", scheme_.BGCOLOR), text = colour("TEXT", scheme_.TEXT),
               link = colour("LINK", scheme_.LINK), alink = colour("ALINK", scheme_.ALINK),
               vlink = colour("VLINK", scheme_.VLINK), tbg = colour("TBGCOLOR", scheme_.TBGCOLOR),
               tbc = colour("TBCOLOR", scheme_.TBCOLOR);

    // Text and links against what they stand on; a colour left blank is the browser's own. An
    // ALINK left blank is not measured: it is the browser's, shown only while a link is pressed.
    const css::Rgb back = bg.value_or(kWhite);
    warnBelow("TEXT", text.value_or(kBlack), "BGCOLOR", back);
    warnBelow("LINK", link.value_or(kDefaultLink), "BGCOLOR", back);
    warnBelow("VLINK", vlink.value_or(kDefaultVisited), "BGCOLOR", back);
    if (alink) warnBelow("ALINK", *alink, "BGCOLOR", back);
    if (tbg && scheme_.LINKS.clip() != "NO") {  // the captions' links stand on the table's colour
      warnBelow("LINK", link.value_or(kDefaultLink), "TBGCOLOR", *tbg);
      warnBelow("VLINK", vlink.value_or(kDefaultVisited), "TBGCOLOR", *tbg);
      if (alink) warnBelow("ALINK", *alink, "TBGCOLOR", *tbg);
    }

    const int border = std::max<int>(scheme_.BORDER, 0);
    const int padding = scheme_.CELLPADDING > 0 ? scheme_.CELLPADDING : kDefaultPadding;
    spacing_ = scheme_.CELLSPACING > 0 ? scheme_.CELLSPACING : kDefaultSpacing;
    int box = std::max<int>(scheme_.WIDTH, 0);
    for (const Picture* p : shown_)
      if (usable(p->one)) box = std::max(box, p->one.width);
    if (box == 0) box = kDefaultBox;
    const int cellBorder = border > 0 ? 1 : 0;
    cell_ = box + 2 * padding + 2 * cellBorder;

    auto px = [](std::int64_t v) { return std::to_string(v) + "px"; };
    std::string& s = style_;
    s = "<style>\n";
    std::string body;
    if (text) body += "color:" + css::hex(*text) + ";";
    if (bg) body += "background-color:" + css::hex(*bg) + ";";
    const std::string image = scheme_.BGIMAGE.clip();
    if (!image.empty()) {
      if (staysInside(image)) body += "background-image:url(\"" + urlOf(image) + "\");";
      else outcome_.leftOut.push_back("BGIMAGE: \"" + image + "\" is outside the page's folder");
    }
    if (!body.empty()) s += "body{" + body + "}\n";
    if (link) s += "a:link{color:" + css::hex(*link) + "}\n";
    if (vlink) s += "a:visited{color:" + css::hex(*vlink) + "}\n";
    if (alink) s += "a:active{color:" + css::hex(*alink) + "}\n";
    s += "a:focus-visible{outline:2px solid currentColor;outline-offset:2px}\n";
    s += "h1,footer{text-align:center}\n";
    s += "nav ul{list-style:none;margin:0;padding:0;display:flex;flex-wrap:wrap;justify-content:center;gap:.25em .75em}\n";
    s += "nav a{display:inline-block;padding:.25em}\n";
    s += "nav a[aria-current]{font-weight:bold}\n";
    s += ".gallery{list-style:none;box-sizing:content-box;margin:1em auto;display:grid;";
    s += "padding:" + px(spacing_) + ";gap:" + px(spacing_) + ";";
    s += "grid-template-columns:repeat(auto-fill,minmax(min(" + px(cell_) + ",100%),1fr));";
    if (scheme_.ACROSS >= 1) {
      const std::int64_t across = scheme_.ACROSS;
      s += "max-width:" + px(across * cell_ + (across - 1) * spacing_) + ";";
    }
    if (tbg) s += "background-color:" + css::hex(*tbg) + ";";
    const std::string borderColour = tbc ? " " + css::hex(*tbc) : "";
    if (border > 0) s += "border:" + px(border) + " solid" + borderColour + ";";
    s += "}\n";
    s += ".gallery>li{box-sizing:border-box;min-width:0;text-align:center;padding:" + px(padding) + ";";
    if (border > 0) s += "border:1px solid" + borderColour + ";";
    s += "}\n";
    s += ".gallery figure{margin:0}\n";
    s += ".gallery a{display:inline-block;max-width:100%}\n";
    s += ".gallery img{max-width:100%;height:auto;vertical-align:middle}\n";
    const std::int64_t w = scheme_.WIDTH, h = scheme_.HEIGHT;
    if (w > 0 && h > 0)
      s += ".gallery img.whole{width:" + px(w) + ";aspect-ratio:" + std::to_string(w) + "/" + std::to_string(h) +
           ";object-fit:contain}\n";
    else if (w > 0)
      s += ".gallery img.whole{width:" + px(w) + "}\n";
    else if (h > 0)
      s += ".gallery img.whole{height:" + px(h) + ";width:auto}\n";
    s += ".gallery figcaption{overflow-wrap:anywhere}\n";
    s += "</style>\n";
  }

  // ---- One page -------------------------------------------------------------------------------

  bool writePage(int number, std::size_t from, std::size_t to) {
    const std::string name = pageName(firstPage_, number);
    std::string temporary;
    rt::FileDescriptor fd = createBeside(name, &temporary);
    if (!fd.isOpen()) return false;
    auto removeTemporary = [&] { ::unlinkat(folder_, temporary.c_str(), 0); };

    PageBytes page(fd.get());
    head(page, number, from == to);
    for (std::size_t i = from; i < to; ++i) picture(page, *shown_[i], i - from >= static_cast<std::size_t>(firstRow_));
    foot(page, from == to);
    int error = page.finish();
    // The old page's permissions, as the 3.2 page keeps them.
    struct stat old {};
    if (error == 0 && ::fstatat(folder_, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode))
      (void)::fchmod(fd.get(), old.st_mode & 07777);
    // Its way to the disk starts now, while the next pages are made; replacePages() waits for it.
    if (error == 0) (void)::sync_file_range(fd.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
    if (const int closed = fd.close(); error == 0) error = closed;
    if (error != 0) {
      removeTemporary();
      failed(FailureKind::kWriteFailed, name, error);
      return false;
    }
    written_.push_back({std::move(temporary), name, static_cast<std::int64_t>(to - from)});
    return true;
  }

  // Every page written, each takes its name, in order, once all are whole on the disk: each
  // was sent on its way as it was written, so the syncs here mostly find it there (one sync
  // before each rename waited for the disk page by page: 1.8 s for 1,667 pages on disk, 0.45 s
  // now). Not one sync of the whole file system, which would wait for every other program's
  // writes as well. The folder is synced after, so that the renames last. A page that cannot
  // be renamed stops the run there: the pages before it are the new ones, those after it the
  // old.
  bool replacePages() {
    for (const Written& page : written_) {
      const rt::FileDescriptor fd(::openat(folder_, page.temporary.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
      if (!fd.isOpen() || ::fdatasync(fd.get()) != 0) {
        const int error = errno;
        removeWritten(0);
        failed(FailureKind::kWriteFailed, page.name, error);
        return false;
      }
    }
    for (std::size_t i = 0; i < written_.size(); ++i) {
      const Written& page = written_[i];
      if (::renameat(folder_, page.temporary.c_str(), folder_, page.name.c_str()) != 0) {
        const int error = errno;
        removeWritten(i);
        failed(FailureKind::kReplaceFailed, page.name, error);
        (void)::fsync(folder_);
        return false;
      }
      ++outcome_.pagesWritten;
      outcome_.picturesShown += page.pictures;
      outcome_.pages.push_back(page.name);
    }
    written_.clear();
    (void)::fsync(folder_);  // the pages are whole either way; this keeps the renames
    return true;
  }

  // The pages written but not renamed, from `from` on, removed.
  void removeWritten(std::size_t from) {
    for (std::size_t i = from; i < written_.size(); ++i) ::unlinkat(folder_, written_[i].temporary.c_str(), 0);
    written_.clear();
  }

  // A new file beside `name` under a name no other run takes, never through a link.
  rt::FileDescriptor createBeside(const std::string& name, std::string* temporary) {
    const std::string base = "." + name + "." + std::to_string(::getpid()) + ".";
    int error = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
      *temporary = base + std::to_string(++temporaries_) + ".new";
      rt::FileDescriptor fd(::openat(folder_, temporary->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
      if (fd.isOpen()) return fd;
      error = errno;
      if (error != EEXIST) break;
    }
    failed(error == ENOENT || error == ENOTDIR || error == EBADF ? FailureKind::kFolderUnusable
                                                                  : FailureKind::kCreateFailed,
           name, error);
    return rt::FileDescriptor();
  }

  void head(PageBytes& page, int number, bool pageEmpty) {
    std::string& h = scratch_;
    h.clear();
    h += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
    h += generatorLine();
    h += "\n<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
    h += title_;
    if (pageCount_ > 1) h += " (page " + std::to_string(number) + " of " + std::to_string(pageCount_) + ")";
    h += "</title>\n";
    h += style_;
    h += "</head>\n<body>\n<header>\n<h1>";
    h += title_;
    h += "</h1>\n</header>\n";
    if (pageCount_ > 1) navigation(h, number);
    h += "<main>\n";
    h += pageEmpty ? "<p>No pictures.</p>\n" : "<ul class=\"gallery\">\n";
    page.add(h);
  }

  void navLink(std::string& h, int number, std::string_view rel, std::string_view label, bool current) {
    h += "<li><a href=\"";
    text::appendUrlEncoded(h, pageName(firstPage_, number));
    h += "\"";
    if (!rel.empty()) h += " rel=\"" + std::string(rel) + "\"";
    if (current) h += " aria-current=\"page\"";
    h += ">";
    h += label;
    h += "</a></li>\n";
  }

  void navigation(std::string& h, int current) {
    h += "<nav aria-label=\"Pages\">\n<ul>\n";
    if (current > 1) navLink(h, current - 1, "prev", "Previous", false);
    int last = 0;
    for (int n = 1; n <= pageCount_; ++n) {
      const bool named = pageCount_ <= kAllPagesNamed || n == 1 || n == pageCount_ ||
                         (n >= current - kNearPages && n <= current + kNearPages);
      if (!named) continue;
      if (last != 0 && n > last + 1) h += "<li>\xE2\x80\xA6</li>\n";  // the pages between, not named
      navLink(h, n, "", std::to_string(n), n == current);
      last = n;
    }
    if (current < pageCount_) navLink(h, current + 1, "next", "Next", false);
    h += "</ul>\n</nav>\n";
  }

  // The picture's URLs and text: views of the picture's own bytes when they need no encoding.
  Shown shownOf(const Picture& p) {
    Shown s;
    const std::string_view name = p.name;
    const bool plainName = urlPlainPrefix(name) == name.size();
    if (plainName) {
      s.url = s.text = name;
    } else {
      url_.clear();
      text::appendUrlEncoded(url_, name);
      nameText_.clear();
      appendNameText(nameText_, name);
      s.url = url_;
      s.text = nameText_;
    }
    s.thumbnail = usable(p.one);
    if (s.thumbnail) {
      s.width = p.one.width;
      s.height = p.one.height;
      s.one = encodedFile(p.one.file, one_);
      s.twice = usable(p.two);
      if (s.twice) s.two = encodedFile(p.two.file, two_);
    }
    return s;
  }
  static std::string_view encodedFile(const std::string& file, std::string& buffer) {
    if (urlPlainPrefix(file) == file.size()) return file;
    buffer.clear();
    text::appendUrlEncoded(buffer, file);
    return buffer;
  }

  //   <li><figure><a href="PATH/NAME"><img src="1X" srcset="1X 1x, 2X 2x" width="W" height="H"
  //   alt="NAME" loading="lazy" decoding="async"></a><figcaption><a href="PATH/NAME">NAME</a>
  //   </figcaption></figure></li>
  void picture(PageBytes& page, const Picture& p, bool lazy) {
    const Shown s = shownOf(p);
    const std::size_t most = 256 + 2 * prefix_.size() + 2 * s.url.size() + 2 * s.text.size() + 2 * s.one.size() +
                             s.two.size() + (s.thumbnail ? 0 : prefix_.size() + s.url.size());
    char* out = page.room(most);
    out = put(out, "<li><figure><a href=\"");
    out = put(out, prefix_);
    out = put(out, s.url);
    if (s.thumbnail) {
      out = put(out, "\"><img src=\"");
      out = put(out, s.one);
      if (s.twice) {
        out = put(out, "\" srcset=\"");
        out = put(out, s.one);
        out = put(out, " 1x, ");
        out = put(out, s.two);
        out = put(out, " 2x");
      }
      out = put(out, "\" width=\"");
      out = putNumber(out, s.width);
      out = put(out, "\" height=\"");
      out = putNumber(out, s.height);
    } else {
      out = put(out, "\"><img class=\"whole\" src=\"");
      out = put(out, prefix_);
      out = put(out, s.url);
    }
    out = put(out, "\" alt=\"");
    out = put(out, s.text);
    out = lazy ? put(out, "\" loading=\"lazy\" decoding=\"async\"></a>") : put(out, "\" decoding=\"async\"></a>");
    if (captions_) {
      out = put(out, "<figcaption><a href=\"");
      out = put(out, prefix_);
      out = put(out, s.url);
      out = put(out, "\">");
      out = put(out, s.text);
      out = put(out, "</a></figcaption>");
    }
    out = put(out, "</figure></li>\n");
    page.done(out);
  }

  void foot(PageBytes& page, bool pageEmpty) {
    if (!pageEmpty) page.add("</ul>\n");
    page.add("</main>\n<footer>\n<p>This page was produced by a program called Corvik</p>\n</footer>\n</body>\n</html>\n");
  }

  // ---- Pages of an earlier run ----------------------------------------------------------------

  // The page number a name has as a later page of this gallery (stem-N.ext, N from 2, written
  // as pageName writes it); 0 for any other name.
  long laterPageNumber(std::string_view entry) const {
    const std::size_t dot = firstPage_.rfind('.');
    const std::string_view first = firstPage_;
    const std::string_view stem = first.substr(0, dot == std::string::npos ? first.size() : dot);
    const std::string_view ext = dot == std::string::npos ? std::string_view() : first.substr(dot);
    if (entry.size() <= stem.size() + 1 + ext.size() || !entry.starts_with(stem) || entry[stem.size()] != '-' ||
        !entry.ends_with(ext))
      return 0;
    const std::string_view digits = entry.substr(stem.size() + 1, entry.size() - stem.size() - 1 - ext.size());
    if (digits.empty() || digits.size() > 9 || digits.front() == '0') return 0;
    long n = 0;
    for (const char c : digits) {
      if (c < '0' || c > '9') return 0;
      n = n * 10 + (c - '0');
    }
    return n >= 2 ? n : 0;
  }

  // Whether the file `entry` is a page Corvik wrote: a regular file whose head has the
  // generator line. `*id` is the file it looked at, so that what is removed is that file.
  bool ownPage(const char* entry, struct stat* id) const {
    const rt::FileDescriptor fd(::openat(folder_, entry, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.isOpen() || ::fstat(fd.get(), id) != 0 || !S_ISREG(id->st_mode)) return false;
    char head[kOwnPageProbe];
    std::size_t got = 0;
    while (got < sizeof head) {
      const ssize_t n = ::read(fd.get(), head + got, sizeof head - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    return std::string_view(head, got).find(kGeneratorOpen) != std::string_view::npos;
  }

  void removeStalePages() {
    const int copy = ::fcntl(folder_, F_DUPFD_CLOEXEC, 0);
    DIR* dir = copy < 0 ? nullptr : ::fdopendir(copy);
    if (!dir) {
      if (copy >= 0) ::close(copy);
      failed(FailureKind::kRemoveFailed, "", errno);
      return;
    }
    ::rewinddir(dir);
    std::vector<std::string> stale;
    while (const dirent* e = ::readdir(dir)) {
      if (laterPageNumber(e->d_name) > pageCount_) stale.emplace_back(e->d_name);
    }
    ::closedir(dir);
    bool removed = false;
    for (const std::string& entry : stale) {
      struct stat looked {}, now {};
      if (!ownPage(entry.c_str(), &looked)) continue;  // another's file of that name stays
      if (::fstatat(folder_, entry.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || now.st_ino != looked.st_ino ||
          now.st_dev != looked.st_dev)
        continue;  // replaced since it was read
      if (::unlinkat(folder_, entry.c_str(), 0) != 0) {
        failed(FailureKind::kRemoveFailed, entry, errno);
        continue;
      }
      ++outcome_.stalePagesRemoved;
      removed = true;
    }
    if (removed) (void)::fsync(folder_);
  }

  const SchemeRecord& scheme_;
  const std::span<const Picture> pictures_;
  const int folder_;
  Outcome outcome_;
  std::vector<const Picture*> shown_;  // the pictures with a name
  std::string firstPage_, prefix_, title_, style_;
  int pageCount_ = 1, firstRow_ = 1, cell_ = kDefaultBox, spacing_ = kDefaultSpacing;
  bool captions_ = true;
  unsigned temporaries_ = 0;
  // A page written whole beside its name, to take it once every page is written.
  struct Written {
    std::string temporary, name;
    std::int64_t pictures;
  };
  std::vector<Written> written_;
  std::string scratch_, url_, nameText_, one_, two_;  // reused from picture to picture
};

}  // namespace

std::string_view failureText(FailureKind kind) {
  switch (kind) {
    case FailureKind::kBadPageName: return "Gallery page name is not a plain file name";
    case FailureKind::kPathOutsideFolder: return "PATH leads outside the page's folder";
    case FailureKind::kFolderUnusable: return "Trouble OPENING the page's folder";
    case FailureKind::kCreateFailed: return "Trouble CREATING Gallery page";
    case FailureKind::kWriteFailed: return "Trouble WRITING Gallery page";
    case FailureKind::kReplaceFailed: return "Trouble REPLACING Gallery page";
    case FailureKind::kRemoveFailed: return "Trouble REMOVING an old Gallery page";
  }
  return "Trouble with the Gallery page";
}

std::string Failure::text() const {
  std::string t(failureText(kind));
  if (!file.empty()) t += " " + file;
  if (!reason.empty()) t += ": " + reason;
  return t;
}

std::string ContrastWarning::text() const {
  return foreground + " on " + background + ": contrast " + contrast::ratioText(ratio);
}

std::string pageName(std::string_view firstPage, int number) {
  if (number <= 1) return std::string(firstPage);
  const std::size_t dot = firstPage.rfind('.');
  const std::string_view stem = firstPage.substr(0, dot == std::string_view::npos ? firstPage.size() : dot);
  const std::string_view ext = dot == std::string_view::npos ? std::string_view() : firstPage.substr(dot);
  return std::string(stem) + "-" + std::to_string(number) + std::string(ext);
}

Outcome writeGallery(const SchemeRecord& scheme, std::span<const Picture> pictures, int folderFd) {
  return Gallery(scheme, pictures, folderFd).run();
}

Outcome writeGallery(const SchemeRecord& scheme, std::span<const Picture> pictures, const std::string& folder) {
  const rt::FileDescriptor fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.isOpen()) {
    Outcome outcome;
    outcome.failures.push_back(Failure{FailureKind::kFolderUnusable, "", std::strerror(errno)});
    return outcome;
  }
  return writeGallery(scheme, pictures, fd.get());
}

}  // namespace pages::gallery
