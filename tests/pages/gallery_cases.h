// The schemes and pictures the gallery page tests share: each case is one gallery whose pages
// the unit tests read and the checkers (tests/support/html5.h) judge, so that every kind of
// page the writer makes is validated.
#pragma once

#include <string>
#include <vector>

#include "data/records.h"
#include "pages/gallery_page.h"

namespace gallery_cases {

using pages::gallery::Picture;

// GALLERY.HTM, 3 across and 2 down over pics/, colours that read well, captions on.
inline SchemeRecord baseScheme() {
  SchemeRecord s;
  s.DESCRIPTION = "Gallery test";
  s.FILENAME = "GALLERY.HTM";
  s.TITLE = "Holiday pictures";
  s.BGCOLOR = "#FFFFFF";
  s.TEXT = "#000000";
  s.LINK = "#0000CC";
  s.ALINK = "#C00000";
  s.VLINK = "#663399";
  s.BORDER = 1;
  s.CELLPADDING = 4;
  s.CELLSPACING = 2;
  s.WIDTH = 160;
  s.HEIGHT = 120;
  s.ACROSS = 3;
  s.DOWN = 2;
  s.LINKS = "YES";
  s.PATH = "pics/";
  s.MASK = "*.JPG";
  return s;
}

// A picture with thumbnails in pics/CRVTHUMB/, the 1x one 160 x 120 (a portrait 90 x 120 for
// every third), the 2x one twice that.
inline Picture withThumbnails(std::string name, int i) {
  const int w = i % 3 == 2 ? 90 : 160, h = 120;
  const std::string stem = "pics/CRVTHUMB/t" + std::to_string(i);
  return Picture{std::move(name), {stem + "-1x.jpg", w, h}, {stem + "-2x.jpg", 2 * w, 2 * h}};
}

// n pictures IMG_0001.JPG ... with thumbnails.
inline std::vector<Picture> numbered(int n) {
  std::vector<Picture> pictures;
  for (int i = 1; i <= n; ++i) {
    std::string name = "IMG_000" + std::to_string(i);
    name = "IMG_" + name.substr(name.size() - 4) + ".JPG";
    pictures.push_back(withThumbnails(name, i));
  }
  return pictures;
}

struct Case {
  std::string name;  // also the folder its pages are written into
  SchemeRecord scheme;
  std::vector<Picture> pictures;
};

inline std::vector<Case> cases() {
  std::vector<Case> all;
  // Two pages: 6 and 1.
  all.push_back({"two_pages", baseScheme(), numbered(7)});
  {
    // Names every part of the page must carry: markup characters, bytes a URL encodes, UTF-8,
    // bytes that are not UTF-8, a control byte, a long name; a PATH with a backslash and a blank.
    Case c{"awkward_names", baseScheme(), {}};
    c.scheme.PATH = "my pics\\";
    c.scheme.TITLE = "Caf\x82 <&> \"quoted\"";  // code page 437: 0x82 is e acute
    const std::vector<std::string> names = {
        "a&b <c> \"d\".jpg", "100% #1?.jpg", "Z\xC3\xBCrich.jpg", "bad\xFF\xFE.jpg", "cut\xC3.jpg",
        "bell\x07.jpg", "ends with blank .jpg", std::string(120, 'L') + ".jpg"};
    for (std::size_t i = 0; i < names.size(); ++i) {
      Picture p = withThumbnails(names[i], static_cast<int>(i));
      p.one.file = "my pics/CRVTHUMB/th #" + std::to_string(i) + ".jpg";
      p.two.file = "my pics/CRVTHUMB/th,2x " + std::to_string(i) + ".jpg";
      c.pictures.push_back(p);
    }
    c.scheme.ACROSS = 4;
    c.scheme.DOWN = 4;
    all.push_back(c);
  }
  {
    // Originals shown in the scheme's box, no captions.
    Case c{"no_thumbnails", baseScheme(), {}};
    c.scheme.LINKS = "NO";
    c.scheme.WIDTH = 100;
    c.scheme.HEIGHT = 75;
    for (int i = 1; i <= 5; ++i) c.pictures.push_back(Picture{"photo" + std::to_string(i) + ".png", {}, {}});
    c.pictures[1].one = {"pics/CRVTHUMB/only1x.jpg", 100, 75};  // a 1x thumbnail without a 2x one
    all.push_back(c);
  }
  {
    // No limit on either side, the browser's own colours, no border.
    Case c{"no_limits", baseScheme(), numbered(30)};
    c.scheme.ACROSS = 0;
    c.scheme.DOWN = 0;
    c.scheme.BGCOLOR = "";
    c.scheme.TEXT = "";
    c.scheme.LINK = "";
    c.scheme.ALINK = "";
    c.scheme.VLINK = "";
    c.scheme.BORDER = 0;
    c.scheme.CELLPADDING = 0;
    c.scheme.CELLSPACING = 0;
    c.scheme.WIDTH = 0;
    c.scheme.HEIGHT = 0;
    all.push_back(c);
  }
  {
    // Colours CSS does not take are left out; the named ones are written as #rrggbb.
    Case c{"bad_colours", baseScheme(), numbered(4)};
    c.scheme.BGCOLOR = "FFFFFF";
    c.scheme.TEXT = "#12345";
    c.scheme.LINK = "bluish";
    c.scheme.VLINK = "#GGG";
    c.scheme.ALINK = "red;x:y";
    c.scheme.TBGCOLOR = "Ivory";
    c.scheme.TBCOLOR = "#369";
    all.push_back(c);
  }
  {
    // Grey text and pale links on white: below 4.5:1, which the outcome says and axe sees.
    Case c{"low_contrast", baseScheme(), numbered(3)};
    c.scheme.TEXT = "#999999";
    c.scheme.LINK = "#7F7FFF";
    all.push_back(c);
  }
  {
    // One picture a page: twenty pages, the navigation naming only those near the current one.
    Case c{"many_pages", baseScheme(), numbered(20)};
    c.scheme.ACROSS = 1;
    c.scheme.DOWN = 1;
    all.push_back(c);
  }
  // No pictures: one page that says so.
  all.push_back({"empty", baseScheme(), {}});
  {
    // The table's look: border, padding, spacing and colours, and a background picture.
    Case c{"table_look", baseScheme(), numbered(6)};
    c.scheme.BORDER = 3;
    c.scheme.CELLPADDING = 6;
    c.scheme.CELLSPACING = 8;
    c.scheme.TBGCOLOR = "#FFFFE0";
    c.scheme.TBCOLOR = "teal";
    c.scheme.BGIMAGE = "back pat.gif";
    c.scheme.BGCOLOR = "#FAFAFA";
    all.push_back(c);
  }
  return all;
}

}  // namespace gallery_cases
