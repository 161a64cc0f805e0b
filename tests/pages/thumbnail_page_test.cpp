// CREATE_THUMBNAILS as Alt-T runs it: the page showing each thumbnail and linking to its
// picture, Alt-C's page beside it, the summary, and the runs that leave the old page whole.
#include <filesystem>
#include <functional>
#include <map>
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
#include "tests/support/html32.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Program;
using testing_support::ScratchDir;

void replaceAll(std::string& s, const std::string& from, const std::string& to) {
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}

// The lines of the message box at the end of the run into *out (its two lines, one under
// the other), then a key that closes it. Keys typed while thumbnails are made are taken and
// dropped; the pause in front keeps these for the box.
void keysForTheBox(Program& program, std::string* out) {
  program.keys()
      .pause(1)
      .snapshot([out](const rt::ScriptTerminal& t) { *out = t.row(12) + "\n" + t.row(13); })
      .key(key::kEnter);
}

// The box's line `n` (0 or 1): its text, without the frame lines of the box and of the
// windows beside it.
std::string boxLine(const std::string& box, int n) {
  const std::string side = "\u2551";
  const std::size_t cut = box.find('\n');
  std::string row = n == 0 ? box.substr(0, cut) : box.substr(cut + 1);
  for (std::size_t at; (at = row.find(side)) != std::string::npos;) row.replace(at, side.size(), " ");
  const std::size_t a = row.find_first_not_of(' '), b = row.find_last_not_of(' ');
  return a == std::string::npos ? std::string() : row.substr(a, b - a + 1);
}

TEST(ThumbnailPage, ShowsEachThumbnailLinkedToItsPictureAndChangesNothingElse) {
  ScratchDir dir;
  Program program;
  thumbnail_cases::drawPictures(dir.path() / thumbnail_cases::kFolder);
  thumbnail_cases::scheme();
  CRV.URL = "http://example.org/";
  ASSERT_EQ(program.run(CREATE_HTML), Program::Outcome::Returned);
  const std::string altC = dir.read("PAGE.HTM");

  std::string box;
  keysForTheBox(program, &box);
  ASSERT_EQ(program.run(CREATE_THUMBNAILS), Program::Outcome::Returned);
  EXPECT_NE(box.find(thumbnail_cases::kFirstSummary), std::string::npos) << box;
  EXPECT_EQ(scr::openScreens(), 0);
  const std::string page = dir.read("PAGE.HTM");

  // Alt-C's page with each image source that has a thumbnail naming it instead, in the same
  // encoding as the picture's own URL.
  std::string expected = altC;
  int thumbnails = 0;
  for (const auto& e : fs::directory_iterator(dir.path() / thumbnail_cases::kFolder / "CRVTHUMB/80x60")) {
    const std::string file = e.path().filename().string();
    const std::string picture = e.path().stem().string();
    if (!fs::exists(dir.path() / thumbnail_cases::kFolder / picture)) continue;  // the manifest
    std::string encoded = picture, thumbnail = file;
    replaceAll(encoded, " ", "%20");
    replaceAll(thumbnail, " ", "%20");
    replaceAll(expected, "<IMG SRC=\"http://example.org/my%20pics/" + encoded + "\"",
               "<IMG SRC=\"http://example.org/my%20pics/CRVTHUMB/80x60/" + thumbnail + "\"");
    ++thumbnails;
  }
  EXPECT_EQ(thumbnails, 4);
  EXPECT_EQ(page, expected);
  EXPECT_NE(page.find(R"(<A HREF="http://example.org/my%20pics/with%20blank.png" Target="NEW WINDOW">)"
                      R"(<IMG SRC="http://example.org/my%20pics/CRVTHUMB/80x60/with%20blank.png.)"),
            std::string::npos);

  // As valid as Alt-C's page, complaint for complaint.
  dir.write("ALTC.HTM", altC);
  EXPECT_EQ(testing_support::html32Complaints(dir.path() / "PAGE.HTM"),
            testing_support::html32Complaints(dir.path() / "ALTC.HTM"));

  // A second run finds every thumbnail current; Alt-C's page is the same with them there.
  keysForTheBox(program, &box);
  ASSERT_EQ(program.run(CREATE_THUMBNAILS), Program::Outcome::Returned);
  EXPECT_NE(box.find("6 thumbnails: 0 made, 4 current, 2 kept as they are"), std::string::npos) << box;
  EXPECT_EQ(dir.read("PAGE.HTM"), page);
  ASSERT_EQ(program.run(CREATE_HTML), Program::Outcome::Returned);
  EXPECT_EQ(dir.read("PAGE.HTM"), altC);
}

TEST(ThumbnailPage, WindowCountsTheThumbnailsWithABar) {
  ScratchDir dir;
  Program program;
  thumbnail_cases::drawPictures(dir.path() / thumbnail_cases::kFolder);
  thumbnail_cases::scheme();
  std::vector<std::string> rows;
  // At the first look for Esc: the window as drawn before any thumbnail was made.
  program.keys().snapshot([&rows](const rt::ScriptTerminal& t) {
    for (int r = 10; r <= 15; ++r) rows.push_back(t.row(r));
  });
  std::string box;
  keysForTheBox(program, &box);
  ASSERT_EQ(program.run(CREATE_THUMBNAILS), Program::Outcome::Returned);
  std::string shades;
  for (int i = 0; i < 45; ++i) shades += "\u2591";
  const std::vector<std::string> expected = {
      "╔══════════════════════════════════════════════════════════════════════════════╗",
      "║                                                                              ║",
      "║    Making Thumbnails 0 of 6                                                  ║",
      "║                      " + shades + "           ║",
      "║    Esc To Stop                                                               ║",
      "╚══════════════════════════════════════════════════════════════════════════════╝",
  };
  EXPECT_EQ(rows, expected);
  // The summary: how many pictures the page holds, then how the thumbnails went.
  EXPECT_EQ(boxLine(box, 0), "PAGE.HTM: 6 pictures") << box;
  EXPECT_EQ(boxLine(box, 1), thumbnail_cases::kFirstSummary) << box;

  // A page smaller than the listing counts the pictures listed as well, and only those on
  // the page get a thumbnail.
  CRV.ACROSS = 2;
  CRV.DOWN = 2;
  keysForTheBox(program, &box);
  ASSERT_EQ(program.run(CREATE_THUMBNAILS), Program::Outcome::Returned);
  EXPECT_EQ(boxLine(box, 0), "PAGE.HTM: 4 of 6 pictures") << box;
  EXPECT_EQ(boxLine(box, 1).rfind("4 thumbnails: ", 0), 0u) << box;
}

// Runs that make no page: the old page stays as it was, and the message box says why.
TEST(ThumbnailPage, RefusalsFailuresAndEscLeaveTheOldPage) {
  struct Case {
    const char* name;
    std::function<void(const ScratchDir&)> setUp;
    std::string box;  // contained in the message box's line; "" for no box at all
  };
  const std::vector<Case> cases = {
      {"NoCreate", [](const ScratchDir&) { CRV.SWITCH = "NoCreate"; }, "Create Not Allowed"},
      {"a file where the thumbnail folder goes",
       [](const ScratchDir& d) { d.write(std::string(thumbnail_cases::kFolder) + "/CRVTHUMB", ""); }, "CRVTHUMB"},
      {"Esc at once", [](const ScratchDir&) {}, ""},
      {"a page that cannot take the new one's place",
       [](const ScratchDir& d) {
         fs::remove(d.path() / "PAGE.HTM");
         fs::create_directories(d.path() / "PAGE.HTM" / "inside");
       },
       "Trouble WRITING HTML file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    Program program;
    thumbnail_cases::drawPictures(dir.path() / thumbnail_cases::kFolder);
    thumbnail_cases::scheme();
    dir.write("PAGE.HTM", "old page\r\n");
    c.setUp(dir);
    std::string box;
    if (c.box.empty())
      program.keys().key(key::kEsc);
    else
      keysForTheBox(program, &box);
    ASSERT_EQ(program.run(CREATE_THUMBNAILS), Program::Outcome::Returned);
    EXPECT_EQ(program.keys().keysLeft(), 0u);
    EXPECT_NE(box.find(c.box), std::string::npos) << box;
    EXPECT_EQ(scr::openScreens(), 0);
    if (fs::is_regular_file(dir.path() / "PAGE.HTM")) {
      EXPECT_EQ(dir.read("PAGE.HTM"), "old page\r\n");
    } else {
      EXPECT_TRUE(fs::exists(dir.path() / "PAGE.HTM" / "inside"));
    }
    for (const auto& e : fs::directory_iterator(dir.path()))
      EXPECT_FALSE(e.path().filename().string().ends_with(".new")) << "left behind: " << e.path().filename();
  }
}

}  // namespace
