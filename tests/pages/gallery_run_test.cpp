// CREATE_GALLERY as Alt-H runs it on the create-and-view form: every picture of the listing on
// numbered HTML5 pages, each showing its 1x thumbnail at its real size with the 2x one beside
// it and linking to the picture, the summary in the message box, the pages passing the
// checkers; and the runs that leave the old page whole.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/state.h"
#include "pages/procedures.h"
#include "runtime/keys.h"
#include "runtime/script_terminal.h"
#include "screen/screen.h"
#include "tests/pages/thumbnail_cases.h"
#include "tests/support/harness.h"
#include "tests/support/html5.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Program;
using testing_support::ScratchDir;

std::string trimmed(std::string s) {
  const std::size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// The lines of the message box, from its first line down to its keys, without the frame lines
// of the box and of the window under it.
std::vector<std::string> boxLines(const rt::ScriptTerminal& t) {
  std::vector<std::string> lines;
  for (int r = 12; r <= 25; ++r) {
    std::string row = t.row(r);
    if (row.find("F1_Key For Help") != std::string::npos) {
      while (!lines.empty() && lines.back().empty()) lines.pop_back();
      return lines;
    }
    // Box-drawing characters (U+2500 to U+257F) are frames: the box's and the window's under it.
    for (std::size_t at = 0; (at = row.find('\xE2', at)) != std::string::npos;)
      if (at + 2 < row.size() && (row[at + 1] == '\x94' || row[at + 1] == '\x95'))
        row.replace(at, 3, " ");
      else
        ++at;
    lines.push_back(trimmed(row));
  }
  return {"(no keys row under the box)"};
}

// Keys for a run that ends in the box: its lines into *out, then a key that closes it. The pause
// in front keeps the key from the thumbnails window, which takes every key typed while it runs.
void keysForTheBox(Program& program, std::vector<std::string>* out) {
  program.keys().pause(1).snapshot([out](const rt::ScriptTerminal& t) { *out = boxLines(t); }).key(key::kEnter);
}

struct Img {
  std::string src, srcset, alt, href;
  int width = 0, height = 0;
};

// The value of attribute `name` in the tag that starts at `tag`; "" when it has none.
std::string attribute(const std::string& page, std::size_t tag, const std::string& name) {
  const std::size_t close = page.find('>', tag);
  const std::size_t at = page.find(" " + name + "=\"", tag);
  if (at == std::string::npos || at > close) return "";
  const std::size_t from = at + name.size() + 3;
  return page.substr(from, page.find('"', from) - from);
}

// Every image of a page with its link, in order.
std::vector<Img> imagesOf(const std::string& page) {
  std::vector<Img> out;
  for (std::size_t at = page.find("<li><figure>"); at != std::string::npos; at = page.find("<li><figure>", at + 1)) {
    const std::size_t a = page.find("<a ", at), img = page.find("<img ", at);
    const std::string width = attribute(page, img, "width"), height = attribute(page, img, "height");
    out.push_back(Img{attribute(page, img, "src"), attribute(page, img, "srcset"), attribute(page, img, "alt"),
                      attribute(page, a, "href"), width.empty() ? 0 : std::stoi(width),
                      height.empty() ? 0 : std::stoi(height)});
  }
  return out;
}

// A picture's size as vipsheader reads it from the file: "40x30".
std::string sizeOf(const fs::path& file) {
  std::string w, h;
  EXPECT_EQ(testing_support::runProgram("vipsheader", {"-f", "width", file.string()}, &w), 0) << w;
  EXPECT_EQ(testing_support::runProgram("vipsheader", {"-f", "height", file.string()}, &h), 0) << h;
  return trimmed(w.substr(0, w.find('\n'))) + "x" + trimmed(h.substr(0, h.find('\n')));
}

std::string decoded(std::string url) {
  for (std::size_t at; (at = url.find("%20")) != std::string::npos;) url.replace(at, 3, " ");
  return url;
}

TEST(GalleryRun, AltHPutsEveryPictureOnNumberedPagesWithBothThumbnailsAndSaysSo) {
  ScratchDir dir;
  Program program;
  thumbnail_cases::drawPictures(dir.path() / thumbnail_cases::kFolder);
  thumbnail_cases::scheme();
  CRV.SWITCH = "Create";
  CRV.ACROSS = 2;
  CRV.DOWN = 2;
  CRV.TEXT = "#AAAAAA";  // grey on white: the writer warns of it, and so does axe without an image behind
  CRV.BGIMAGE = "";

  std::vector<std::string> box;
  bool formBack = false;
  program.keys().key(key::kAltH);
  keysForTheBox(program, &box);
  program.keys()
      .snapshot([&formBack](const rt::ScriptTerminal& t) {
        formBack = scr::openScreens() == 1 && t.row(8).find("Description of Scheme") != std::string::npos;
      })
      .key(key::kEsc);
  ASSERT_EQ(program.run(READ_FORM), Program::Outcome::Returned);
  EXPECT_EQ(program.keys().keysLeft(), 0u);
  EXPECT_TRUE(formBack) << "the form is not back as it was after the box";
  EXPECT_EQ(scr::openScreens(), 0);
  // Six names, two pictures a page, and each of the four pictures in both sizes; the text file and
  // the cut JPEG keep their originals, in both sizes.
  EXPECT_EQ(box, (std::vector<std::string>{"PAGE.HTM: 2 pages, 6 of 6 pictures; 8 thumbnails made, 0 current",
                                           "TEXT on BGCOLOR: contrast 2.3:1", "ALINK on BGCOLOR: contrast 3.9:1",
                                           "4 kept as they are"}));

  ASSERT_TRUE(dir.exists("PAGE.HTM"));
  ASSERT_TRUE(dir.exists("PAGE-2.HTM"));
  EXPECT_FALSE(dir.exists("PAGE-3.HTM"));
  const std::string first = dir.read("PAGE.HTM"), second = dir.read("PAGE-2.HTM");
  std::vector<Img> images = imagesOf(first);
  EXPECT_EQ(images.size(), 4u);
  for (const Img& img : imagesOf(second)) images.push_back(img);
  ASSERT_EQ(images.size(), 6u);
  std::set<std::string> shown;
  const fs::path pictures = dir.path() / thumbnail_cases::kFolder;
  for (const Img& img : images) {
    SCOPED_TRACE(img.alt);
    shown.insert(img.alt);
    EXPECT_EQ(img.href, "my%20pics/" + std::string(img.alt == "with blank.png" ? "with%20blank.png" : img.alt));
    const bool picture = img.alt != "notes.jpg" && img.alt != "cut.jpg";
    if (!picture) {
      EXPECT_EQ(img.src, img.href) << "a file that is not a picture shows itself";
      EXPECT_EQ(img.width, 0);
      continue;
    }
    EXPECT_EQ(img.src.rfind("my%20pics/CRVTHUMB/40x30/", 0), 0u) << img.src;
    EXPECT_EQ(img.srcset, img.src + " 1x, " + img.src.substr(0, 19) + "80x60" + img.src.substr(24) + " 2x");
    EXPECT_EQ(sizeOf(dir.path() / decoded(img.src)), std::to_string(img.width) + "x" + std::to_string(img.height));
    EXPECT_TRUE(fs::is_regular_file(dir.path() / decoded(img.srcset.substr(img.srcset.find(", ") + 2, img.srcset.size() - img.srcset.find(", ") - 5))));
  }
  EXPECT_EQ(shown, (std::set<std::string>{"clear.png", "cut.jpg", "notes.jpg", "still.gif", "turned.jpg", "with blank.png"}));

  // Both pages pass the checkers; axe sees the grey text the summary warned of.
  const testing_support::Html5Results checked = testing_support::checkHtml5({dir.path() / "PAGE.HTM", dir.path() / "PAGE-2.HTM"});
  for (const std::string& t : checked.trouble) ADD_FAILURE() << t;
  for (const char* page : {"PAGE.HTM", "PAGE-2.HTM"})
    EXPECT_TRUE(checked.of(dir.path() / page).cleanBut({"color-contrast"})) << page << "\n" << checked.of(dir.path() / page).describe();

  // Again on the unchanged folder: every thumbnail current, the same pages to the byte.
  keysForTheBox(program, &box);
  ASSERT_EQ(program.run(CREATE_GALLERY), Program::Outcome::Returned);
  EXPECT_EQ(box.front(), "PAGE.HTM: 2 pages, 6 of 6 pictures; 0 thumbnails made, 8 current");
  EXPECT_EQ(dir.read("PAGE.HTM"), first);
  EXPECT_EQ(dir.read("PAGE-2.HTM"), second);

  // Fewer pages than before: the page beyond the new last one goes.
  CRV.DOWN = 3;
  keysForTheBox(program, &box);
  ASSERT_EQ(program.run(CREATE_GALLERY), Program::Outcome::Returned);
  EXPECT_EQ(box.front(), "PAGE.HTM: 1 page, 6 of 6 pictures; 0 thumbnails made, 8 current");
  EXPECT_FALSE(dir.exists("PAGE-2.HTM"));
}

// The box decides the two sizes the store makes: a side of 0 stays unbounded in both, and a box
// of 0 by 0 makes none, each picture showing its original.
TEST(GalleryRun, TheBoxAndTwiceItAreTheSizesMade) {
  struct Case {
    int width, height;
    std::vector<std::string> folders;  // under CRVTHUMB, sorted
    std::string firstLine;
  };
  const std::vector<Case> cases = {
      {40, 30, {"40x30", "80x60"}, "PAGE.HTM: 1 page, 6 of 6 pictures; 8 thumbnails made, 0 current"},
      {0, 30, {"0x30", "0x60"}, "PAGE.HTM: 1 page, 6 of 6 pictures; 8 thumbnails made, 0 current"},
      {0, 0, {}, "PAGE.HTM: 1 page, 6 of 6 pictures; no thumbnails for a box of 0 by 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " by " + std::to_string(c.height));
    ScratchDir dir;
    Program program;
    thumbnail_cases::drawPictures(dir.path() / thumbnail_cases::kFolder);
    thumbnail_cases::scheme();
    CRV.WIDTH = static_cast<std::int16_t>(c.width);
    CRV.HEIGHT = c.height;
    std::vector<std::string> box;
    keysForTheBox(program, &box);
    ASSERT_EQ(program.run(CREATE_GALLERY), Program::Outcome::Returned);
    ASSERT_FALSE(box.empty());
    EXPECT_EQ(box.front(), c.firstLine);
    std::vector<std::string> folders;
    const fs::path store = dir.path() / thumbnail_cases::kFolder / "CRVTHUMB";
    if (fs::exists(store))
      for (const auto& e : fs::directory_iterator(store))
        if (e.is_directory()) folders.push_back(e.path().filename().string());
    std::sort(folders.begin(), folders.end());
    EXPECT_EQ(folders, c.folders);
    const std::vector<Img> images = imagesOf(dir.read("PAGE.HTM"));
    ASSERT_EQ(images.size(), 6u);
    for (const Img& img : images) {
      const bool picture = img.alt != "notes.jpg" && img.alt != "cut.jpg";
      if (c.folders.empty() || !picture) {
        EXPECT_EQ(img.src, img.href) << img.alt;
      } else {
        EXPECT_EQ(img.src.rfind("my%20pics/CRVTHUMB/" + c.folders[0] + "/", 0), 0u) << img.src;
        EXPECT_NE(img.srcset.find("my%20pics/CRVTHUMB/" + c.folders[1] + "/"), std::string::npos) << img.srcset;
      }
    }
  }
}

// Runs that make no pages: the old page stays as it was, nothing is left beside it, and the
// message box says why in Alt-C's words, the store's or the writer's.
TEST(GalleryRun, RefusalsFailuresAndEscLeaveTheOldPage) {
  struct Case {
    const char* name;
    std::function<void(const ScratchDir&)> setUp;
    std::string box;  // in the message box; "" for no box at all
  };
  const std::vector<Case> cases = {
      {"NoCreate", [](const ScratchDir&) { CRV.SWITCH = "NoCreate"; }, "Create Not Allowed"},
      {"25 across", [](const ScratchDir&) { CRV.ACROSS = 25; }, "Number Across must be 24 or less"},
      {"no picture matches", [](const ScratchDir&) { CRV.MASK = "*.none"; }, "Trouble OPENING Temp file"},
      {"a page name with a folder in it", [](const ScratchDir&) { CRV.FILENAME = "SUB/PAGE.HTM"; }, "Trouble CREATING HTML file"},
      {"a file where the thumbnail folder goes",
       [](const ScratchDir& d) { d.write(std::string(thumbnail_cases::kFolder) + "/CRVTHUMB", ""); }, "CRVTHUMB"},
      {"PATH outside the page's folder",
       [](const ScratchDir& d) { CRV.PATH = (d.path() / thumbnail_cases::kFolder).string() + "/"; },
       "PATH leads outside the page's folder"},
      {"Esc at once", [](const ScratchDir&) {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    Program program;
    thumbnail_cases::drawPictures(dir.path() / thumbnail_cases::kFolder);
    thumbnail_cases::scheme();
    CRV.ACROSS = 2;
    CRV.DOWN = 2;
    dir.write("PAGE.HTM", "old page\r\n");
    c.setUp(dir);
    std::vector<std::string> box;
    if (c.box.empty())
      program.keys().key(key::kEsc);
    else
      keysForTheBox(program, &box);
    ASSERT_EQ(program.run(CREATE_GALLERY), Program::Outcome::Returned);
    EXPECT_EQ(program.keys().keysLeft(), 0u);
    EXPECT_EQ(scr::openScreens(), 0);
    if (!c.box.empty()) {
      ASSERT_EQ(box.size(), 1u);
      EXPECT_NE(box.front().find(c.box), std::string::npos) << box.front();
    }
    EXPECT_EQ(dir.read("PAGE.HTM"), "old page\r\n");
    for (const auto& e : fs::directory_iterator(dir.path())) {
      const std::string name = e.path().filename().string();
      EXPECT_TRUE(name == "PAGE.HTM" || name == "CIN.TXT" || name == thumbnail_cases::kFolder) << "left behind: " << name;
    }
  }
}

}  // namespace
