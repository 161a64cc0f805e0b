// The page cases shared by the byte-for-byte page tests and the browser check: a scheme, the
// picture files it lists (or a listing written by hand), and the expected page fixture.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "data/state.h"
#include "runtime/interpreter.h"

namespace page_cases {

struct PageCase {
  std::string fixture;                   // tests/fixtures/pages/<fixture>
  std::function<void()> scheme;          // changes to the base scheme
  std::vector<std::string> files;        // empty picture files to make (relative paths)
  std::string listing;                   // when not empty: the listing's lines as given, no listing command
  std::string urlPrefix;                 // a URL prefix the browser check maps to the case's folder
};

// A listing of these CR LF lines, as they are: names no listing of a folder would give too.
inline rt::Listing listingOf(std::string_view lines) {
  rt::Listing listing;
  while (!lines.empty()) {
    const std::size_t end = lines.find('\n');
    std::string_view line = lines.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    listing.add(line);
    lines.remove_prefix(end == std::string_view::npos ? lines.size() : end + 1);
  }
  return listing;
}

// The scheme most cases start from.
inline void baseScheme() {
  CRV.DESCRIPTION = "Test pictures";
  CRV.SWITCH = "";
  CRV.FILENAME = "PAGE.HTM";
  CRV.TITLE = "My Pictures";
  CRV.BGCOLOR = "#FFFFFF";
  CRV.TEXT = "#000000";
  CRV.LINK = "#0000FF";
  CRV.ALINK = "#FF0000";
  CRV.VLINK = "#800080";
  CRV.BGIMAGE = "back.gif";
  CRV.BORDER = 2;
  CRV.CELLPADDING = 4;
  CRV.CELLSPACING = 0;
  CRV.TBCOLOR = "";
  CRV.TBGCOLOR = "";
  CRV.WIDTH = 100;
  CRV.HEIGHT = 80;
  CRV.ACROSS = 4;
  CRV.DOWN = 5;
  CRV.LINKS = "YES";
  CRV.URL = "";
  CRV.PATH = "";
  CRV.MASK = "*.JPG";
}

// Nine pictures in mixed letter case, one of them longer than 12 characters, beside files
// the mask or the hidden rule leaves out.
inline std::vector<std::string> ninePictures() {
  return {"boat.jpg", "Castle.JPG", "dog.jpg", "eagle.jpg", "Fern.jpg", "gate.jpg",
          "hill.jpg", "Iris.jpg",   "jetty_at_dawn.jpg", "notes.txt", ".thumb.jpg"};
}

// Names with every awkward byte: URL delimiters, blanks, quotes, markup, a percent sign,
// UTF-8, a byte that is not UTF-8 (0xFF) and DEL.
inline std::vector<std::string> awkwardNames() {
  return {"a#b.jpg",       "what?.jpg",    "100%.jpg",          "two words.jpg",     "say \"hi\".jpg",
          "it's.jpg",      "r&d.jpg",      "<b>.jpg",           "caf\xC3\xA9.jpg",   "byte\xFF.jpg",
          "del\x7F.jpg",   "~plain-_.jpg", "\xC3\xA9t\xC3\xA9 #2 & 100% \"long\" name.jpg"};
}

inline std::vector<std::string> pictures(const std::string& dir, int n) {
  std::vector<std::string> names;
  for (int i = 1; i <= n; ++i) names.push_back(dir + "pic" + std::to_string(i) + ".jpg");
  return names;
}

inline const std::vector<PageCase>& cases() {
  static const std::vector<PageCase> all = {
      {"nine_4x5.htm", [] {}, ninePictures(), "", ""},
      {"eight_across4.htm", [] {}, pictures("", 8), "", ""},
      {"overflow_3x2.htm", [] { CRV.ACROSS = 3; CRV.DOWN = 2; }, pictures("", 9), "", ""},
      {"empty_table.htm", [] { CRV.ACROSS = 0; }, pictures("", 3), "", ""},
      {"links_no.htm", [] { CRV.LINKS = "NO"; }, pictures("", 5), "", ""},
      {"path_url.htm",
       [] {
         CRV.URL = "http://example.org/gallery/";
         CRV.PATH = "pics/";
         CRV.ACROSS = 3;
       },
       pictures("pics/", 4), "", "http://example.org/gallery/"},
      {"width0_height80.htm", [] { CRV.WIDTH = 0; CRV.HEIGHT = 80; }, pictures("", 2), "", ""},
      {"width100_height0.htm", [] { CRV.WIDTH = 100; CRV.HEIGHT = 0; }, pictures("", 2), "", ""},
      {"table_colours.htm",
       [] {
         CRV.TBGCOLOR = "red";
         CRV.TBCOLOR = "blue";
         CRV.BORDER = 1;
         CRV.CELLPADDING = 0;
         CRV.CELLSPACING = -3;
       },
       pictures("", 1), "", ""},
      {"blank_colours.htm",
       [] {
         CRV.TITLE = "A title of exactly forty-five characters ....";
         CRV.BGCOLOR = "";
         CRV.TEXT = "";
         CRV.LINK = "";
         CRV.ALINK = "";
         CRV.VLINK = "";
         CRV.BGIMAGE = "";
         CRV.BORDER = 0;
         CRV.CELLPADDING = 0;
       },
       pictures("", 1), "", ""},
      {"blank_line.htm", [] {}, {"one.jpg", "three.jpg", "four.jpg", "five.jpg"},
       "one.jpg\r\n\r\nthree.jpg\r\nfour.jpg\r\nfive.jpg\r\n", ""},
      {"long_name_path.htm",
       [] {
         CRV.PATH = "album/";
         CRV.ACROSS = 2;
       },
       {"album/a_picture_name_of_forty_characters_1.jpg", "album/short.jpg"}, "", ""},
      {"escaped_names.htm",
       [] {
         CRV.TITLE = "<I>Caf\x82 pictures</I>";  // as typed: markup kept, the cp437 e-acute referenced
         CRV.ACROSS = 3;
       },
       {"a&b.jpg", "say\"hi\".jpg", "caf\xC3\xA9.jpg", "<x>.jpg", "r\xC3\xA9sum\xC3\xA9 & notes.jpg"}, "", ""},
      // Every byte that can end, bend or break a link, in short names (padded in the name
      // row) and long ones (cut to 12 characters there).
      {"awkward_names.htm", [] {}, awkwardNames(), "", ""},
      {"awkward_path.htm",
       [] {
         CRV.URL = "http://example.org/r&d/";
         CRV.PATH = "100% my \"pics\" #1\\";  // a DOS separator at the end
         CRV.BGIMAGE = "r&d \"1\".gif";
         CRV.ACROSS = 3;
         CRV.LINKS = "yes";
       },
       {"100% my \"pics\" #1/x y.jpg", "100% my \"pics\" #1/a?b#c.jpg", "100% my \"pics\" #1/plain.jpg",
        "100% my \"pics\" #1/caf\xC3\xA9 & \"co\" 100%.jpg"},
       "", "http://example.org/r&d/"},
  };
  return all;
}

// What the HTML 3.2 check may say of a fixture page beyond what the page's fixed form always
// makes, and why.
inline std::vector<std::string> expectedComplaints(const std::string& fixture) {
  // ACROSS or DOWN 0: the table line is followed at once by its end, and a TABLE needs a row.
  if (fixture == "empty_table.htm") return {"end tag for \"TABLE\" which is not finished"};
  // The scheme's negative CELLSPACING, written as a number: HTML 3.2 takes only digits.
  if (fixture == "table_colours.htm") return {"character \"-\" is not allowed in the value of attribute \"CELLSPACING\""};
  // The title's markup, typed on purpose, goes into TITLE too, which holds text only.
  if (fixture == "escaped_names.htm") return {"document type does not allow element \"I\" here"};
  return {};
}

}  // namespace page_cases
