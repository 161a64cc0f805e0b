// The gallery page writer: its pages, their names and navigation, what each picture's line
// carries, the scheme's look, the warnings, and how the files are replaced and cleaned up.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "build_settings.h"
#include "pages/contrast.h"
#include "pages/css_colour.h"
#include "pages/gallery_page.h"
#include "tests/pages/gallery_cases.h"
#include "tests/support/harness.h"

namespace {

namespace fs = std::filesystem;
using gallery_cases::baseScheme;
using gallery_cases::numbered;
using pages::gallery::FailureKind;
using pages::gallery::Outcome;
using pages::gallery::Picture;
using pages::gallery::writeGallery;
using testing_support::ScratchDir;

// The search resumes one character after each hit, so overlapping matches would count separately;
// the markers the tests look for cannot overlap themselves. The text must be non-empty, since an
// empty one matches at each position.
std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Only the folder's own entries are listed, without descending. Dot files are included, so a
// leftover hidden temporary shows up, and the set makes the result independent of the order in
// which the directory is read.
std::set<std::string> filesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

// The <img ...> tags of a page, in order.
std::vector<std::string> images(const std::string& page) {
  std::vector<std::string> out;
  // A tag is taken up to the first '>'. That works because a '>' inside a name reaches the alt
  // text escaped and the links percent-encoded, so none stands inside an attribute.
  for (std::size_t at = page.find("<img "); at != std::string::npos; at = page.find("<img ", at + 1))
    out.push_back(page.substr(at, page.find('>', at) - at + 1));
  return out;
}

// A gallery written into a folder of its own inside the scratch directory.
struct Written {
  // page() reads the file from disk on each call, so it shows what the folder holds at that
  // moment, not what the run that made this object wrote.
  Outcome outcome;
  fs::path folder;
  std::string page(const std::string& name) const { return testing_support::readFile(folder / name); }
};

// Runs the writer once and keeps its outcome beside the folder. Creating a folder that already
// exists is no error, so a second call with the same scratch directory writes over the first
// gallery; the test of stale pages depends on that.
Written write(const ScratchDir& dir, const SchemeRecord& scheme, const std::vector<Picture>& pictures,
              const std::string& sub = "out") {
  const fs::path folder = dir.path() / sub;
  fs::create_directories(folder);
  return Written{writeGallery(scheme, pictures, folder.string()), folder};
}

// ---- Pages and their names ------------------------------------------------------------------

TEST(GalleryPages, AcrossTimesDownPicturesToAPageNamedAfterTheFirst) {
  // Each page holds across times down pictures and the last takes the rest: 3 x 2 with 13 pictures
  // gives 6, 6 and 1. The page number goes before the last dot of the name, so A.B.HTM continues
  // as A.B-2.HTM, and at the end of a name without a dot.
  struct Case {
    const char* filename;
    int across, down, pictures;
    std::vector<std::string> pages;
    std::vector<int> shown;
  };
  const Case cases[] = {
      {"GALLERY.HTM", 3, 2, 7, {"GALLERY.HTM", "GALLERY-2.HTM"}, {6, 1}},
      {"GALLERY.HTM", 3, 2, 6, {"GALLERY.HTM"}, {6}},
      {"GALLERY.HTM", 3, 2, 13, {"GALLERY.HTM", "GALLERY-2.HTM", "GALLERY-3.HTM"}, {6, 6, 1}},
      {"PICS", 2, 1, 5, {"PICS", "PICS-2", "PICS-3"}, {2, 2, 1}},
      {"A.B.HTM", 1, 1, 2, {"A.B.HTM", "A.B-2.HTM"}, {1, 1}},
      // Below 1 on either side: no limit there, so one page.
      {"G.HTM", 0, 4, 30, {"G.HTM"}, {30}},
      {"G.HTM", 5, 0, 30, {"G.HTM"}, {30}},
      {"G.HTM", -3, -1, 30, {"G.HTM"}, {30}},
      // No pictures: one page that says so.
      {"G.HTM", 3, 2, 0, {"G.HTM"}, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.filename) + " " + std::to_string(c.across) + "x" + std::to_string(c.down) + " of " +
                 std::to_string(c.pictures));
    // A fresh directory for each case, because the exact comparison of the folder's contents below
    // would otherwise see pages left by the case before.
    ScratchDir dir;
    SchemeRecord s = baseScheme();
    s.FILENAME = c.filename;
    s.ACROSS = static_cast<std::int16_t>(c.across);
    s.DOWN = static_cast<std::int16_t>(c.down);
    const Written w = write(dir, s, numbered(c.pictures));
    ASSERT_TRUE(w.outcome.ok()) << w.outcome.failures.front().text();
    EXPECT_EQ(w.outcome.pages, c.pages);
    EXPECT_EQ(w.outcome.pagesWritten, static_cast<int>(c.pages.size()));
    EXPECT_EQ(w.outcome.picturesShown, c.pictures);
    // Nothing else is left in the folder: no temporary file.
    EXPECT_EQ(filesIn(w.folder), std::set<std::string>(c.pages.begin(), c.pages.end()));
    // Number of the first picture expected on the current page. It advances by what each page
    // shows, so a picture missing, or moved to another page, makes a later search fail.
    int first = 1;
    for (std::size_t p = 0; p < c.pages.size(); ++p) {
      const std::string page = w.page(c.pages[p]);
      EXPECT_EQ(count(page, "<li><figure>"), static_cast<std::size_t>(c.shown[p])) << c.pages[p];
      // The pictures in order, each on one page only.
      for (int k = 0; k < c.shown[p]; ++k) {
        // Pads the number to four digits by keeping the last four characters: 7 becomes 0007, and
        // 13 becomes 00013 and then 0013.
        std::string name = "000" + std::to_string(first + k);
        EXPECT_NE(page.find("alt=\"IMG_" + name.substr(name.size() - 4) + ".JPG\""), std::string::npos);
      }
      first += c.shown[p];
      // Compares two truths, so it checks both ways: the message must stand on a page without
      // pictures and must be absent from one that has some.
      EXPECT_EQ(page.find("No pictures.") != std::string::npos, c.shown[p] == 0) << c.pages[p];
    }
  }
}

TEST(GalleryPages, PicturesWithoutANameAreLeftOut) {
  ScratchDir dir;
  std::vector<Picture> pictures = numbered(4);
  // After both insertions the blank names stand second and fourth among six entries. Six still fit
  // on one page of the base scheme, so a blank one wrongly shown would raise the count on this
  // page instead of slipping onto another.
  pictures.insert(pictures.begin() + 1, Picture{"", {}, {}});
  pictures.insert(pictures.begin() + 3, Picture{"   ", {}, {}});
  const Written w = write(dir, baseScheme(), pictures);
  ASSERT_TRUE(w.outcome.ok());
  EXPECT_EQ(w.outcome.picturesShown, 4);
  EXPECT_EQ(count(w.page("GALLERY.HTM"), "<li><figure>"), 4u);
}

TEST(GalleryPages, HeadNamesTheDocumentTheCharsetAndTheGenerator) {
  ScratchDir dir;
  SchemeRecord s = baseScheme();
  // The title is stored in code page 437 and must come out as UTF-8 with its markup escaped. The
  // space after 82 also ends the hex escape, which would otherwise take in any hex digits that
  // follow.
  s.TITLE = "Caf\x82 <b>&</b>";  // code page 437: 0x82 is e acute
  const Written w = write(dir, s, numbered(7));
  const std::string page = w.page("GALLERY.HTM"), second = w.page("GALLERY-2.HTM");
  // Searching backwards from position 0 can match only at the very start, so this asks whether the
  // page begins with the text. The charset is the first thing in the head, ahead of the title's
  // non-ASCII characters.
  EXPECT_EQ(page.rfind("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n", 0), 0u);
  EXPECT_NE(page.find(std::string("<meta name=\"generator\" content=\"Corvik ") + build::kVersion + "\">"),
            std::string::npos);
  EXPECT_NE(page.find("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"), std::string::npos);
  EXPECT_NE(page.find("<title>Caf\u00E9 &lt;b&gt;&amp;&lt;/b&gt; (page 1 of 2)</title>"), std::string::npos);
  EXPECT_NE(second.find("<title>Caf\u00E9 &lt;b&gt;&amp;&lt;/b&gt; (page 2 of 2)</title>"), std::string::npos);
  // The page count belongs to the title alone; the heading carries the bare title.
  EXPECT_NE(page.find("<h1>Caf\u00E9 &lt;b&gt;&amp;&lt;/b&gt;</h1>"), std::string::npos);
  EXPECT_EQ(page.find("<script"), std::string::npos);

  ScratchDir blank;
  // The same scheme with a blank title falls back to a stock word, and as one picture makes a
  // single page, no page count follows it.
  s.TITLE = "";
  EXPECT_NE(write(blank, s, numbered(1)).page("GALLERY.HTM").find("<title>Pictures</title>"), std::string::npos);
}

// ---- Navigation -----------------------------------------------------------------------------

TEST(GalleryNavigation, PreviousNumberedAndNextWithTheCurrentPageMarked) {
  ScratchDir dir;
  SchemeRecord s = baseScheme();
  // The ampersand and the hash stay as they are in the file name but become %26 and %23 in links.
  // A bare hash would start a fragment, and the browser would ask for a file called A&B.
  s.FILENAME = "A&B#.HTM";  // a name whose links need encoding
  s.ACROSS = 3;
  s.DOWN = 1;
  const Written w = write(dir, s, numbered(7));
  ASSERT_EQ(w.outcome.pages, (std::vector<std::string>{"A&B#.HTM", "A&B#-2.HTM", "A&B#-3.HTM"}));
  const std::string first = w.page("A&B#.HTM"), middle = w.page("A&B#-2.HTM"), last = w.page("A&B#-3.HTM");
  // What the three pages share: one navigation block, one current mark, and links to the first and
  // last page. The searches stop after the address because a link may be followed by a rel or an
  // aria-current attribute, depending on the page.
  for (const std::string* page : {&first, &middle, &last}) {
    EXPECT_EQ(count(*page, "<nav aria-label=\"Pages\">"), 1u);
    EXPECT_EQ(count(*page, "aria-current=\"page\""), 1u);
    EXPECT_NE(page->find("<li><a href=\"A%26B%23.HTM\""), std::string::npos);
    EXPECT_NE(page->find("<li><a href=\"A%26B%23-3.HTM\""), std::string::npos);
  }
  EXPECT_NE(middle.find("<li><a href=\"A%26B%23.HTM\" rel=\"prev\">Previous</a></li>"), std::string::npos);
  EXPECT_NE(middle.find("<li><a href=\"A%26B%23-3.HTM\" rel=\"next\">Next</a></li>"), std::string::npos);
  EXPECT_NE(middle.find("<li><a href=\"A%26B%23-2.HTM\" aria-current=\"page\">2</a></li>"), std::string::npos);
  EXPECT_EQ(first.find("rel=\"prev\""), std::string::npos);
  EXPECT_NE(first.find("<li><a href=\"A%26B%23-2.HTM\" rel=\"next\">Next</a></li>"), std::string::npos);
  EXPECT_EQ(last.find("rel=\"next\""), std::string::npos);
  EXPECT_NE(last.find("<li><a href=\"A%26B%23-3.HTM\" aria-current=\"page\">3</a></li>"), std::string::npos);

  ScratchDir one;
  // Six pictures fill exactly one page of the base scheme, and a single page has no navigation
  // block at all.
  EXPECT_EQ(write(one, baseScheme(), numbered(6)).page("GALLERY.HTM").find("<nav"), std::string::npos);
}

// With one picture a page, page 10 of 20 names 1, then 8 to 12, then 20: the ends and two pages on
// either side. Pages 2 to 7 and 13 to 19 each shrink to one ellipsis.
TEST(GalleryNavigation, ManyPagesNameTheEndsAndThoseNearTheCurrentOne) {
  ScratchDir dir;
  SchemeRecord s = baseScheme();
  s.ACROSS = 1;
  s.DOWN = 1;
  const Written w = write(dir, s, numbered(20));
  ASSERT_EQ(w.outcome.pagesWritten, 20);
  const std::string page = w.page("GALLERY-10.HTM");
  // The '>' before the number makes it match whole: without it, a search for 2 would also hit the
  // link to 12.
  for (const int n : {1, 8, 9, 10, 11, 12, 20})
    EXPECT_NE(page.find(">" + std::to_string(n) + "</a></li>"), std::string::npos) << n;
  for (const int n : {2, 7, 13, 19}) EXPECT_EQ(page.find(">" + std::to_string(n) + "</a></li>"), std::string::npos) << n;
  EXPECT_EQ(count(page, "<li>\u2026</li>"), 2u);
  // At an end, one gap only.
  EXPECT_EQ(count(w.page("GALLERY.HTM"), "<li>\u2026</li>"), 1u);
}

// ---- Each picture ---------------------------------------------------------------------------

TEST(GalleryPictures, AThumbnailIsShownAtItsRealSizeWithItsTwiceAsLargeOne) {
  // The whole list item is compared, so the order of attributes matters too. Width and height are
  // those of the single-size thumbnail, not of the double one offered as 2x, which lets the
  // browser reserve the right space before either loads.
  ScratchDir dir;
  const Written w = write(dir, baseScheme(), numbered(2));
  EXPECT_NE(w.page("GALLERY.HTM")
                .find("<li><figure><a href=\"pics/IMG_0002.JPG\"><img src=\"pics/CRVTHUMB/t2-1x.jpg\" "
                      "srcset=\"pics/CRVTHUMB/t2-1x.jpg 1x, pics/CRVTHUMB/t2-2x.jpg 2x\" width=\"90\" height=\"120\" "
                      "alt=\"IMG_0002.JPG\" decoding=\"async\"></a><figcaption><a href=\"pics/IMG_0002.JPG\">"
                      "IMG_0002.JPG</a></figcaption></figure></li>\n"),
            std::string::npos);
}

TEST(GalleryPictures, WithoutAUsableThumbnailTheOriginalIsShownWithoutASize) {
  ScratchDir dir;
  // Thumbnails that cannot be used fall back to the original: no file, a zero width, a path that
  // starts at the root, or one with a \"..\" part anywhere. The zero width rules out the thumbnail
  // even though its 2x partner has a good size. A missing 2x is no obstacle; it only drops the
  // srcset.
  std::vector<Picture> pictures = {
      {"none.png", {}, {}},
      {"only1x.png", {"pics/CRVTHUMB/o.jpg", 100, 75}, {}},
      {"nosize.png", {"pics/CRVTHUMB/n.jpg", 0, 75}, {"pics/CRVTHUMB/n2.jpg", 200, 150}},
      {"up.png", {"../CRVTHUMB/u.jpg", 100, 75}, {}},
      {"root.png", {"/tmp/u.jpg", 100, 75}, {}},
      {"deep.png", {"pics/CRVTHUMB/160x120/a/../../../../u.jpg", 100, 75}, {}},  // ".." far in
      {"dots.png", {"pics/CRVTHUMB/160x120/name.jpg/..", 100, 75}, {}},        // ".." at the end
  };
  SchemeRecord s = baseScheme();
  s.DOWN = 10;  // one page for all
  const std::vector<std::string> tags = images(write(dir, s, pictures).page("GALLERY.HTM"));
  ASSERT_EQ(tags.size(), 7u);
  // These two tags can be compared whole because they stand in the first row of three, where no
  // loading attribute is written. The tags from the third on are therefore checked piece by piece.
  EXPECT_EQ(tags[0], "<img class=\"whole\" src=\"pics/none.png\" alt=\"none.png\" decoding=\"async\">");
  EXPECT_EQ(tags[1],
            "<img src=\"pics/CRVTHUMB/o.jpg\" width=\"100\" height=\"75\" alt=\"only1x.png\" decoding=\"async\">");
  for (std::size_t i = 2; i < tags.size(); ++i) {
    EXPECT_NE(tags[i].find("class=\"whole\""), std::string::npos) << tags[i];
    EXPECT_EQ(tags[i].find("width="), std::string::npos) << tags[i];
    // The rejected path must not appear in any attribute; a srcset that still named it would make
    // the browser fetch it.
    EXPECT_EQ(tags[i].find("CRVTHUMB"), std::string::npos) << tags[i];
  }
}

TEST(GalleryPictures, OnlyTheFirstRowOfEachPageLoadsAtOnce) {
  ScratchDir dir;
  SchemeRecord s = baseScheme();
  s.ACROSS = 3;
  s.DOWN = 3;
  // Nine pictures fit on a page, so 14 make pages of 9 and 5. Both reach past the first row of
  // three, which the size check below confirms, so both the immediate and the lazy case occur on
  // each page.
  const Written w = write(dir, s, numbered(14));
  for (const std::string name : {"GALLERY.HTM", "GALLERY-2.HTM"}) {
    const std::vector<std::string> tags = images(w.page(name));
    ASSERT_GE(tags.size(), 4u) << name;
    for (std::size_t i = 0; i < tags.size(); ++i)
      EXPECT_EQ(tags[i].find("loading=\"lazy\"") != std::string::npos, i >= 3) << name << " " << tags[i];
  }
  // Without a limit across, the first row is what a wide screen shows: a few at once, then lazy.
  ScratchDir wide;
  s.ACROSS = 0;
  const std::vector<std::string> tags = images(write(wide, s, numbered(40)).page("GALLERY.HTM"));
  ASSERT_EQ(tags.size(), 40u);
  const auto firstLazy = std::find_if(tags.begin(), tags.end(), [](const std::string& t) {
    return t.find("loading=\"lazy\"") != std::string::npos;
  });
  // The exact number loaded at once is left open here; the test asks only for at least two, then
  // an unbroken run of lazy ones.
  EXPECT_GT(firstLazy - tags.begin(), 1);
  EXPECT_TRUE(std::all_of(firstLazy, tags.end(), [](const std::string& t) {
    return t.find("loading=\"lazy\"") != std::string::npos;
  }));
  // Needed beside the check before it, which also holds for an empty range: if no image were lazy,
  // that one alone would pass.
  EXPECT_NE(firstLazy, tags.end());
}

// A name's text (in the caption and the alt) and its link.
TEST(GalleryPictures, NamesShownWholeWithEachBadByteAsAReplacementAndLinksEncoded) {
  // The text and the link treat a name differently. The text shows one replacement character for
  // each byte that is not valid UTF-8, while the link percent-encodes the bytes as they are, so it
  // still leads to the file on disk. A percent sign in a name is itself encoded, so 100% becomes
  // 100%25.
  struct Case {
    std::string name, text, href;
  };
  // The replacement stands for a byte, not for a broken sequence: E2 82 without its third byte
  // gives two of them. The well-formed pair C2 85 is one character and gives one.
  const std::string fffd = "\uFFFD";
  const std::string longName = std::string(200, 'L') + ".jpg";
  const Case cases[] = {
      {"a&b <c> \"d\".jpg", "a&amp;b &lt;c&gt; &quot;d&quot;.jpg", "a%26b%20%3Cc%3E%20%22d%22.jpg"},
      {"100% #1?.jpg", "100% #1?.jpg", "100%25%20%231%3F.jpg"},
      {"Z\xC3\xBCrich \xE2\x82\xAC.jpg", "Z\u00FCrich \u20AC.jpg", "Z%C3%BCrich%20%E2%82%AC.jpg"},
      {"bad\xFF\xFE.jpg", "bad" + fffd + fffd + ".jpg", "bad%FF%FE.jpg"},
      {"cut\xC3.jpg", "cut" + fffd + ".jpg", "cut%C3.jpg"},
      {"half\xE2\x82x.jpg", "half" + fffd + fffd + "x.jpg", "half%E2%82x.jpg"},      // a sequence cut short
      {"long\xC0\xAF.jpg", "long" + fffd + fffd + ".jpg", "long%C0%AF.jpg"},         // an overlong slash
      {"sur\xED\xA0\x80.jpg", "sur" + fffd + fffd + fffd + ".jpg", "sur%ED%A0%80.jpg"},  // a surrogate
      {"c1\xC2\x85.jpg", "c1" + fffd + ".jpg", "c1%C2%85.jpg"},  // well-formed, but no HTML may carry it
      {"bell\x07.jpg", "bell\u2022.jpg", "bell%07.jpg"},          // a control byte as its glyph
      {longName, longName, longName},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.href);
    ScratchDir dir;
    SchemeRecord s = baseScheme();
    // The folder's name is encoded as well, its space becoming %20, but the separator must come
    // out as a plain slash rather than as %5C.
    s.PATH = "my pics\\";  // a backslash is a separator
    const std::string page = write(dir, s, {Picture{c.name, {}, {}}}).page("GALLERY.HTM");
    EXPECT_NE(page.find("<figcaption><a href=\"my%20pics/" + c.href + "\">" + c.text + "</a></figcaption>"),
              std::string::npos);
    EXPECT_NE(page.find("alt=\"" + c.text + "\""), std::string::npos);
    EXPECT_NE(page.find("<a href=\"my%20pics/" + c.href + "\"><img class=\"whole\" src=\"my%20pics/" + c.href + "\""),
              std::string::npos);
  }
}

TEST(GalleryPictures, ThumbnailFilesAreEncodedAndLinksNoLeavesTheCaptionsOut) {
  ScratchDir dir;
  SchemeRecord s = baseScheme();
  s.LINKS = "NO";
  s.PATH = "";
  // Spaces and commas separate the candidates in a srcset, so both are encoded inside a file name
  // there. With PATH blank, the original's link is the bare encoded name with no folder before it.
  const Picture p{"x y.jpg", {"CRVTHUMB/a b,1.jpg", 10, 20}, {"CRVTHUMB/\xC3\xA9,2.jpg", 20, 40}};
  const std::string page = write(dir, s, {p}).page("GALLERY.HTM");
  EXPECT_NE(page.find("<a href=\"x%20y.jpg\"><img src=\"CRVTHUMB/a%20b%2C1.jpg\" srcset=\"CRVTHUMB/a%20b%2C1.jpg 1x, "
                      "CRVTHUMB/%C3%A9%2C2.jpg 2x\" width=\"10\" height=\"20\" alt=\"x y.jpg\""),
            std::string::npos);
  // Only the caption goes; the picture itself still links to the original, as the search above
  // shows.
  EXPECT_EQ(page.find("<figcaption"), std::string::npos);
}

// ---- The look -------------------------------------------------------------------------------

std::string styleOf(const std::string& page) {
  // Returns the sheet with its opening tag and without its closing one. A page without a sheet
  // gives an empty string, in which any check for absence passes, so tests of absence also look
  // for something that must be there.
  const std::size_t from = page.find("<style>"), to = page.find("</style>");
  return from == std::string::npos || to == std::string::npos ? "" : page.substr(from, to - from);
}

TEST(GalleryLook, TheSchemesColoursAndTableBecomeOneStyleSheetInTheHead) {
  ScratchDir dir;
  SchemeRecord s = baseScheme();
  // Colours come out as lower-case six-digit hex whatever their spelling: Teal becomes #008080.
  // The link colours expected below are not set here; they come from the base scheme.
  s.BGCOLOR = "#FAFAFA";
  s.BGIMAGE = "back pat.gif";
  s.BORDER = 3;
  s.CELLPADDING = 6;
  s.CELLSPACING = 8;
  s.TBGCOLOR = "#FFFFE0";
  s.TBCOLOR = "Teal";
  const std::string page = write(dir, s, numbered(3)).page("GALLERY.HTM");
  EXPECT_EQ(count(page, "<style>"), 1u);
  EXPECT_LT(page.find("</style>"), page.find("</head>"));
  const std::string style = styleOf(page);
  // CELLSPACING gives both the table's padding and its gap, and CELLPADDING the padding in a cell.
  // BORDER sets the outer line only; a cell's line stays at 1 pixel. The widest table is 3 x 174
  // for the cells plus 2 x 8 for the gaps, 538 pixels.
  for (const std::string_view rule : {
           "body{color:#000000;background-color:#fafafa;background-image:url(\"back%20pat.gif\");}",
           "a:link{color:#0000cc}", "a:visited{color:#663399}", "a:active{color:#c00000}",
           "a:focus-visible{outline:2px solid currentColor;outline-offset:2px}",
           "padding:8px;gap:8px;", "background-color:#ffffe0;border:3px solid #008080;",
           ".gallery>li{box-sizing:border-box;min-width:0;text-align:center;padding:6px;border:1px solid #008080;}",
           // Three across: 160 + 2 x 6 + 2 x 1 a cell, 8 between.
           "minmax(min(174px,100%),1fr));max-width:538px;"})
    EXPECT_NE(style.find(rule), std::string::npos) << rule << "\nin\n" << style;
}

TEST(GalleryLook, AColourCssDoesNotTakeIsLeftOutAndSaidSo) {
  ScratchDir dir;
  SchemeRecord s = baseScheme();
  s.BGCOLOR = "FFFFFF";
  s.TEXT = "#12345";
  s.LINK = "bluish";
  s.VLINK = "#GGG";
  // The value starts with a valid name but is refused whole. Taking it over as it stands would let
  // a setting end its declaration and add another to the sheet.
  s.ALINK = "red;x:y";
  s.TBGCOLOR = "Ivory";
  s.TBCOLOR = "#369";
  const Written w = write(dir, s, numbered(3));
  const std::string page = w.page("GALLERY.HTM"), style = styleOf(page);
  // The whole page is searched, not only the sheet, so a refused value may not turn up in a
  // comment or an attribute either. Ivory comes out as #fffff0, with five f's, and so does not
  // trip the search for six.
  for (const std::string bad : {"FFFFFF", "ffffff", "12345", "bluish", "GGG", "red", "x:y"})
    EXPECT_EQ(page.find(bad), std::string::npos) << bad;
  EXPECT_EQ(style.find("body{"), std::string::npos);
  EXPECT_EQ(style.find("a:link"), std::string::npos);
  EXPECT_NE(style.find("background-color:#fffff0;border:1px solid #336699;"), std::string::npos) << style;
  // The comparison includes the order: ALINK is reported before VLINK, although this test sets
  // them the other way round.
  EXPECT_EQ(w.outcome.leftOut,
            (std::vector<std::string>{"BGCOLOR: \"FFFFFF\" is not a CSS colour", "TEXT: \"#12345\" is not a CSS colour",
                                      "LINK: \"bluish\" is not a CSS colour", "ALINK: \"red;x:y\" is not a CSS colour",
                                      "VLINK: \"#GGG\" is not a CSS colour"}));
}

TEST(GalleryLook, BlankSettingsLeaveTheBrowsersOwnAndABackgroundOutsideIsLeftOut) {
  ScratchDir dir;
  SchemeRecord s = baseScheme();
  // A blank colour means the browser's own: it writes no rule and, unlike a malformed one, is not
  // reported as left out.
  s.BGCOLOR = s.TEXT = s.LINK = s.ALINK = s.VLINK = "";
  s.BORDER = 0;
  // An address with two leading slashes names another host, so the browser would load the
  // background from there rather than from the page's folder.
  s.BGIMAGE = "//host/x.gif";
  const Written w = write(dir, s, numbered(2));
  const std::string style = styleOf(w.page("GALLERY.HTM"));
  for (const std::string absent : {"body{", "a:link", "a:visited", "a:active", "border:", "host"})
    EXPECT_EQ(style.find(absent), std::string::npos) << absent;
  EXPECT_NE(style.find("a:focus-visible{"), std::string::npos);
  EXPECT_EQ(w.outcome.leftOut, (std::vector<std::string>{"BGIMAGE: \"//host/x.gif\" is outside the page's folder"}));
  EXPECT_TRUE(w.outcome.contrastWarnings.empty());
}

TEST(GalleryLook, TheLargestSettingsAreWrittenAsTheyAre) {
  ScratchDir dir;
  SchemeRecord s = baseScheme();
  // The largest 16-bit value in each factor. The resulting table width of 4294737923 is above
  // 2147483647, the limit of a signed 32-bit integer, so the sum has to be made in a wider type.
  s.WIDTH = s.CELLPADDING = s.CELLSPACING = s.ACROSS = 32767;
  s.HEIGHT = 100000;
  // A thumbnail's size past any real one is not taken as its size.
  const Picture huge{"huge.jpg", {"pics/CRVTHUMB/h.jpg", 1 << 30, 1 << 30}, {}};
  const std::string page = write(dir, s, {huge}).page("GALLERY.HTM"), style = styleOf(page);
  // 32767 cells of 32767 + 2 x 32767 + 2 x 1, and 32766 gaps of 32767.
  EXPECT_NE(style.find("minmax(min(98303px,100%),1fr));max-width:4294737923px;"), std::string::npos) << style;
  EXPECT_NE(style.find("aspect-ratio:32767/100000;"), std::string::npos) << style;
  EXPECT_NE(page.find("<img class=\"whole\" src=\"pics/huge.jpg\""), std::string::npos);
}

TEST(CssColour, HexFormsAndEveryNamedColourInEitherCase) {
  struct Case {
    const char* text;
    std::optional<pages::css::Rgb> rgb;
  };
  // Three hex digits are doubled one by one, so #abc equals #AABBCC. Outer spaces and letter case
  // do not matter, but the hash is required, only three or six digits are taken here, and nothing
  // may follow the colour.
  const Case cases[] = {
      {"#abc", pages::css::Rgb{0xAA, 0xBB, 0xCC}}, {"#AABBCC", pages::css::Rgb{0xAA, 0xBB, 0xCC}},
      {" navy ", pages::css::Rgb{0, 0, 0x80}},    {"RebeccaPurple", pages::css::Rgb{0x66, 0x33, 0x99}},
      {"GREY", pages::css::Rgb{0x80, 0x80, 0x80}}, {"#12345", std::nullopt},
      {"#1234567", std::nullopt},                 {"12AB34", std::nullopt},
      {"#GGG", std::nullopt},                     {"transparent", std::nullopt},
      {"", std::nullopt},                         {"red;x", std::nullopt},
      {"#", std::nullopt},                        {"blue green", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(pages::css::parseColour(c.text), c.rgb) << "\"" << c.text << "\"";
  // Each channel takes two digits, so 0x0A keeps its leading zero; without it the result would be
  // one digit short.
  EXPECT_EQ(pages::css::hex({0x0A, 0xBC, 0xFF}), "#0abcff");
  // The lookup searches the table by halves: it must be sorted, and every name found.
  const auto named = pages::css::namedColours();
  EXPECT_EQ(named.size(), 148u);
  for (std::size_t i = 0; i < named.size(); ++i) {
    if (i > 0) {
      // Strictly less, so this rules out duplicates as well as wrong order. Anyone adding a name
      // must put it in its sorted place and raise the expected total.
      EXPECT_LT(named[i - 1].name, named[i].name);
    }
    EXPECT_EQ(pages::css::parseColour(named[i].name), named[i].rgb) << named[i].name;
  }
}

// ---- Contrast -------------------------------------------------------------------------------

TEST(Contrast, WcagRatiosAreCutNotRounded) {
  struct Case {
    const char *a, *b, *text;
    bool meets;
  };
  const Case cases[] = {
      {"#000000", "#ffffff", "21.0:1", true}, {"#ffffff", "#ffffff", "1.0:1", false},
      {"#777777", "#ffffff", "4.4:1", false},  // 4.478: below, and never shown as 4.5
      {"#767676", "#ffffff", "4.5:1", true},   // 4.54
      {"#ff0000", "#ffffff", "3.9:1", false},  // 3.998
      {"#0000ee", "#ffffff", "9.3:1", true},
  };
  for (const Case& c : cases) {
    // The optionals are dereferenced unchecked, so the colours in this table must be ones the
    // parser accepts.
    const double r = pages::contrast::ratio(*pages::css::parseColour(c.a), *pages::css::parseColour(c.b));
    EXPECT_EQ(pages::contrast::ratioText(r), c.text) << c.a << " on " << c.b;
    // The verdict uses the exact ratio, not the cut text.
    EXPECT_EQ(r >= pages::contrast::kTextMinimum, c.meets) << c.a << " on " << c.b;
  }
}

// Each case changes the base scheme through its own function and lists the warnings expected, in
// order. Blank colours are judged by the browser's defaults: yellow links on its white come to
// 1.07, shown as 1.0.
TEST(GalleryContrast, EachPairBelowTheMinimumIsNamed) {
  struct Case {
    const char* what;
    void (*set)(SchemeRecord&);
    std::vector<std::string> warnings;
  };
  const Case cases[] = {
      {"the base scheme reads well", [](SchemeRecord&) {}, {}},
      {"the browser's own colours read well",
       [](SchemeRecord& s) { s.BGCOLOR = s.TEXT = s.LINK = s.ALINK = s.VLINK = ""; }, {}},
      {"grey text, pale links",
       [](SchemeRecord& s) {
         s.TEXT = "#999999";
         s.LINK = "#7F7FFF";
       },
       {"TEXT on BGCOLOR: contrast 2.8:1", "LINK on BGCOLOR: contrast 3.2:1"}},
      {"yellow links on the browser's white",
       [](SchemeRecord& s) {
         s.BGCOLOR = "";
         s.LINK = "yellow";
       },
       {"LINK on BGCOLOR: contrast 1.0:1"}},
      {"a pressed link in red", [](SchemeRecord& s) { s.ALINK = "#FF0000"; }, {"ALINK on BGCOLOR: contrast 3.9:1"}},
      {"the browser's links on a navy table",
       [](SchemeRecord& s) {
         s.LINK = s.VLINK = s.ALINK = "";
         s.TBGCOLOR = "navy";
       },
       {"LINK on TBGCOLOR: contrast 1.7:1", "VLINK on TBGCOLOR: contrast 1.4:1"}},
      {"a navy table without captions",
       [](SchemeRecord& s) {
         s.LINK = s.VLINK = s.ALINK = "";
         // Captions are links lying on the table, so the links are measured against its colour.
         // TEXT is not, though the base scheme's black on navy would be far below the minimum, and
         // a blank ALINK draws no warning. Without captions, as in the next case, no link text
         // lies there and nothing is reported.
         s.TBGCOLOR = "navy";
         s.LINKS = "NO";
       },
       {}},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    SchemeRecord s = baseScheme();
    c.set(s);
    const Written w = write(dir, s, numbered(1));
    std::vector<std::string> texts;
    for (const auto& warning : w.outcome.contrastWarnings) texts.push_back(warning.text());
    EXPECT_EQ(texts, c.warnings) << c.what;
    EXPECT_TRUE(w.outcome.ok()) << c.what;  // a warning, never a failure
  }
}

// ---- Refusals and failures ------------------------------------------------------------------

TEST(GalleryFailures, ABadPageNameOrAPathOutsideTheFolderWritesNothing) {
  struct Case {
    const char *filename, *path;
    FailureKind kind;
  };
  // A page name must be one plain file name. A path may not start at the root or climb above the
  // folder: a/../../b/ goes one level down, back up, and then one above the start. Backslashes
  // count as separators, so the same holds for their spellings.
  const Case cases[] = {
      {"", "pics/", FailureKind::kBadPageName},          {"A/B.HTM", "pics/", FailureKind::kBadPageName},
      {"..HTM", "pics/", FailureKind::kBadPageName},     {"BAD*.HTM", "pics/", FailureKind::kBadPageName},
      {"G.HTM", "/srv/pics/", FailureKind::kPathOutsideFolder},
      {"G.HTM", "../pics/", FailureKind::kPathOutsideFolder},
      {"G.HTM", "a/../../b/", FailureKind::kPathOutsideFolder},
      {"G.HTM", "\\\\server\\pics\\", FailureKind::kPathOutsideFolder},
      {"G.HTM", "pics\\..\\..\\", FailureKind::kPathOutsideFolder},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.filename) + " " + c.path);
    ScratchDir dir;
    SchemeRecord s = baseScheme();
    s.FILENAME = c.filename;
    s.PATH = c.path;
    const Written w = write(dir, s, numbered(3));
    ASSERT_EQ(w.outcome.failures.size(), 1u);
    EXPECT_EQ(w.outcome.failures[0].kind, c.kind);
    EXPECT_EQ(w.outcome.pagesWritten, 0);
    EXPECT_TRUE(filesIn(w.folder).empty());
  }
  // Inside the folder is fine, however it is spelled.
  ScratchDir dir;
  SchemeRecord s = baseScheme();
  // The part a..b only contains two dots and is an ordinary folder name; a plain search for two
  // dots would refuse it.
  s.PATH = "./a..b/c/";
  EXPECT_TRUE(write(dir, s, numbered(1)).outcome.ok());
}

TEST(GalleryFailures, AWriteThatFailsKeepsTheOldPageAndLeavesNoTemporary) {
  ScratchDir dir;
  const fs::path folder = dir.path() / "out";
  fs::create_directories(folder);
  dir.write("out/GALLERY.HTM", "the old page\n");
  // A file-size limit makes the page's writes fail part of the way, as a full disk would.
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  // Going past the limit raises this signal, whose default action ends the process. Ignored, it
  // lets the write return an error instead, which is what the writer has to handle.
  const auto oldSignal = ::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  // Only the soft limit is lowered. An unprivileged process may raise that again up to the hard
  // limit, but could not win back a lowered hard one.
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  SchemeRecord s = baseScheme();
  s.ACROSS = 0;  // one page of every picture, well past the limit
  // Nothing between setting the limit and restoring it may leave the test, so the assertions wait
  // until afterwards. The limit holds for the whole process and would otherwise hit later tests
  // too.
  const Outcome outcome = writeGallery(s, numbered(200), folder.string());
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, oldSignal);
  ASSERT_EQ(outcome.failures.size(), 1u);
  EXPECT_EQ(outcome.failures[0].kind, FailureKind::kWriteFailed);
  EXPECT_EQ(outcome.failures[0].text(), "Trouble WRITING Gallery page GALLERY.HTM: File too large");
  EXPECT_EQ(outcome.pagesWritten, 0);
  EXPECT_EQ(dir.read("out/GALLERY.HTM"), "the old page\n");
  // The old page is the only entry, so the partly written temporary has been removed as well.
  EXPECT_EQ(filesIn(folder), std::set<std::string>{"GALLERY.HTM"});
}

// The pages take their names only once all are written: a write that fails on the last page
// leaves every old page, not a gallery half new and half old.
TEST(GalleryFailures, APageThatCannotBeWrittenKeepsEveryOldPage) {
  ScratchDir dir;
  const fs::path folder = dir.path() / "out";
  fs::create_directories(folder);
  for (const char* page : {"GALLERY.HTM", "GALLERY-2.HTM", "GALLERY-3.HTM"})
    dir.write(std::string("out/") + page, std::string("old ") + page + "\n");
  std::vector<Picture> pictures = numbered(3);
  // The name stands at least four times on its page, in two links, the alt text and the caption.
  // That makes 4 x 3004 = 12016 bytes, above the limit of 8192 set below, while the first two
  // pages stay under it.
  pictures[2].name = std::string(3000, 'x') + ".JPG";  // the last page alone goes past the limit
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  const auto oldSignal = ::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = 8192;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  SchemeRecord s = baseScheme();
  s.ACROSS = 1;
  s.DOWN = 1;
  const Outcome outcome = writeGallery(s, pictures, folder.string());
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, oldSignal);
  ASSERT_EQ(outcome.failures.size(), 1u);
  EXPECT_EQ(outcome.failures[0].kind, FailureKind::kWriteFailed);
  EXPECT_EQ(outcome.failures[0].file, "GALLERY-3.HTM");
  // Pages count as written once they stand under their own names, so the two whose contents were
  // completed do not count.
  EXPECT_EQ(outcome.pagesWritten, 0);
  for (const char* page : {"GALLERY.HTM", "GALLERY-2.HTM", "GALLERY-3.HTM"})
    EXPECT_EQ(dir.read(std::string("out/") + page), std::string("old ") + page + "\n");
  EXPECT_EQ(filesIn(folder), (std::set<std::string>{"GALLERY.HTM", "GALLERY-2.HTM", "GALLERY-3.HTM"}));
}

TEST(GalleryFailures, APageThatCannotBeRenamedStopsTheRunAfterThePagesBeforeIt) {
  ScratchDir dir;
  const fs::path folder = dir.path() / "out";
  // A file cannot be renamed over a directory, so the write of page 2 succeeds and only its
  // renaming fails. The folder inside also shows later that the obstacle was not cleared away.
  fs::create_directories(folder / "GALLERY-2.HTM" / "inside");  // a folder where page 2 goes
  SchemeRecord s = baseScheme();
  s.ACROSS = 1;
  s.DOWN = 1;
  const Outcome outcome = writeGallery(s, numbered(3), folder.string());
  ASSERT_EQ(outcome.failures.size(), 1u);
  EXPECT_EQ(outcome.failures[0].kind, FailureKind::kReplaceFailed);
  EXPECT_EQ(outcome.failures[0].file, "GALLERY-2.HTM");
  // Pages are renamed in order and the run stops at the first failure. Page 1 is new and stays,
  // page 3 never gets its name, and the listing below shows that neither remaining temporary is
  // left behind.
  EXPECT_EQ(outcome.pages, std::vector<std::string>{"GALLERY.HTM"});
  EXPECT_EQ(filesIn(folder), (std::set<std::string>{"GALLERY.HTM", "GALLERY-2.HTM"}));
  EXPECT_TRUE(fs::is_directory(folder / "GALLERY-2.HTM" / "inside"));
}

TEST(GalleryFailures, AFolderThatIsGoneOrMissingIsSaidSo) {
  ScratchDir dir;
  const Outcome missing = writeGallery(baseScheme(), numbered(1), (dir.path() / "nowhere").string());
  ASSERT_EQ(missing.failures.size(), 1u);
  EXPECT_EQ(missing.failures[0].kind, FailureKind::kFolderUnusable);

  fs::create_directories(dir.path() / "gone");
  const int fd = ::open((dir.path() / "gone").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // The open descriptor outlives the folder's name: it stays valid, but no file can be created
  // through it any more. The descriptor remains the caller's, which is why the test closes it
  // after the run.
  fs::remove(dir.path() / "gone");
  const Outcome gone = writeGallery(baseScheme(), numbered(1), fd);
  ::close(fd);
  ASSERT_EQ(gone.failures.size(), 1u);
  EXPECT_EQ(gone.failures[0].kind, FailureKind::kFolderUnusable);
  EXPECT_EQ(gone.pagesWritten, 0);
}

// ---- Files in the folder --------------------------------------------------------------------

TEST(GalleryFiles, OwnPagesBeyondTheLastAreRemovedAndEveryOtherFileKept) {
  ScratchDir dir;
  SchemeRecord s = baseScheme();
  s.ACROSS = 3;
  s.DOWN = 1;
  const Written first = write(dir, s, numbered(13));  // five pages
  ASSERT_EQ(first.outcome.pagesWritten, 5);
  const fs::path f = first.folder;
  // A page is known as the writer's own by its generator line, and the version there need not be
  // the current one. Both the name and this mark must fit before a file is removed: GALLERY-7.HTM
  // has only the name, OTHER-3.HTM only the mark.
  const std::string own = "<!DOCTYPE html>\n<meta name=\"generator\" content=\"Corvik 9.1.0\">\n";
  dir.write("out/GALLERY-7.HTM", "my own notes, by the name a page would have\n");
  dir.write("out/GALLERY-8.HTM", own);   // an older Corvik's page: removed
  dir.write("out/GALLERY-07.HTM", own);  // not a name the pages take
  dir.write("out/OTHER-3.HTM", own);     // another gallery's
  dir.write("out/GALLERY-6.HTML", own);
  fs::create_directory(f / "GALLERY-10.HTM");
  // The link leads to a real page that bears the mark, so a check that followed it would take the
  // link for a stale page. The folder named like page 10 must be left alone too.
  fs::create_symlink("GALLERY.HTM", f / "GALLERY-9.HTM");  // a link to a page is not a page

  const Written second = write(dir, s, numbered(4));  // two pages now
  ASSERT_TRUE(second.outcome.ok()) << second.outcome.failures.front().text();
  // Nothing is called GALLERY-6.HTM and number 7 is kept, yet 8 is removed: the clean-up does not
  // stop at the first number that is absent or foreign.
  EXPECT_EQ(second.outcome.stalePagesRemoved, 4);  // 3, 4, 5 and 8
  EXPECT_EQ(filesIn(f), (std::set<std::string>{"GALLERY.HTM", "GALLERY-2.HTM", "GALLERY-7.HTM", "GALLERY-07.HTM",
                                               "OTHER-3.HTM", "GALLERY-6.HTML", "GALLERY-9.HTM", "GALLERY-10.HTM"}));
  EXPECT_EQ(dir.read("out/GALLERY-7.HTM"), "my own notes, by the name a page would have\n");
  EXPECT_TRUE(fs::is_symlink(f / "GALLERY-9.HTM"));
  // Four pictures at three a page leave one on page 2, where the first run put three, so the file
  // was really replaced.
  EXPECT_EQ(count(dir.read("out/GALLERY-2.HTM"), "<li><figure>"), 1u);
}

TEST(GalleryFiles, APageIsReplacedThroughANewFileNeverThroughALink) {
  ScratchDir dir;
  const fs::path f = dir.path() / "out";
  fs::create_directories(f);
  dir.write("victim", "not to be written\n");
  // Links where the page and its temporaries go: the names a run of this process would take.
  fs::create_symlink(dir.path() / "victim", f / "GALLERY.HTM");
  // The temporary names hold the process id and a running number and can thus be foreseen. A name
  // already taken must be passed over; opening it would write through the link into the victim.
  for (int n = 1; n <= 3; ++n)
    fs::create_symlink(dir.path() / "victim", f / (".GALLERY.HTM." + std::to_string(::getpid()) + "." +
                                                    std::to_string(n) + ".new"));
  const Written w = write(dir, baseScheme(), numbered(2));
  ASSERT_TRUE(w.outcome.ok()) << w.outcome.failures.front().text();
  EXPECT_EQ(dir.read("victim"), "not to be written\n");
  // Renaming replaces the link itself, not the file it leads to, so the page is now a regular
  // file.
  EXPECT_FALSE(fs::is_symlink(f / "GALLERY.HTM"));
  EXPECT_EQ(count(w.page("GALLERY.HTM"), "<li><figure>"), 2u);
  EXPECT_EQ(filesIn(f).size(), 4u);  // the page and the three links, which are not its own to remove
}

TEST(GalleryFiles, AReplacedPageKeepsTheOldPagesPermissions) {
  ScratchDir dir;
  const fs::path f = dir.path() / "out";
  fs::create_directories(f);
  dir.write("out/GALLERY.HTM", "old\n");
  // Read and write for the owner alone is narrower than what a new file commonly gets, so a page
  // that merely took the defaults of its temporary would differ here.
  fs::permissions(f / "GALLERY.HTM", fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(write(dir, baseScheme(), numbered(1)).outcome.ok());
  EXPECT_EQ(fs::status(f / "GALLERY.HTM").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

}  // namespace
