// `corvik page --html5` against Alt-H: on copies of the same record file and pictures, the
// command run as a script runs it and CREATE_GALLERY as the key runs it write the same pages,
// byte for byte, and the command prints the lines the message box shows.
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/state.h"
#include "pages/procedures.h"
#include "runtime/keys.h"
#include "runtime/script_terminal.h"
#include "tests/app/run_corvik.h"
#include "tests/support/harness.h"

namespace {

namespace fs = std::filesystem;
using app_testing::corvik;
using app_testing::Folder;
using app_testing::Ran;
using testing_support::Program;
using testing_support::ScratchDir;

std::string trimmed(const std::string& s) {
  const std::size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// The message box's lines, down to its keys: the text between its frame's sides (columns 2
// and 80, inside the thumbnails window's).
std::vector<std::string> boxLines(const rt::ScriptTerminal& t) {
  static const std::string kSide = "\u2551";
  std::vector<std::string> lines;
  for (int r = 12; r <= 25 && t.row(r).find("F1_Key For Help") == std::string::npos; ++r) {
    std::string row = t.row(r);
    for (std::size_t at; (at = row.find(kSide)) != std::string::npos;) row.replace(at, kSide.size(), " ");
    lines.push_back(trimmed(row));
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

SchemeRecord galleryScheme() {
  SchemeRecord s;
  s.DESCRIPTION = "Garden Gallery";
  s.SWITCH = "Create";
  s.FILENAME = "GARDEN.HTM";
  s.TITLE = "Garden";
  s.TEXT = "#999999";  // a contrast warning in the summary
  s.ACROSS = 2;
  s.DOWN = 1;
  s.LINKS = "YES";
  s.PATH = "pics/";
  s.MASK = "*.*";
  s.WIDTH = 40;
  s.HEIGHT = 30;
  return s;
}

TEST(GalleryCommand, PageHtml5WritesTheBytesAltHWritesAndPrintsItsSummary) {
  ::setenv("CORVIK_THUMBNAILER", CORVIK_THUMBNAILER_PATH, 1);
  ScratchDir dir;
  Program program;
  const std::string draw = std::string("'") + CORVIK_TEST_PICTURES + "' '" + (dir.path() / "pics").string() + "'";
  ASSERT_EQ(std::system(draw.c_str()), 0) << draw;
  ASSERT_TRUE(CRVG.create()) << CRVG.errorText();
  CRV = galleryScheme();
  CRVG.fetch(0);
  ASSERT_TRUE(CRVG.add()) << CRVG.errorText();
  state::reset();  // the file closed, as after a run of the program
  // The command works on a copy made before either run, so both make every thumbnail.
  Folder copy, elsewhere;
  fs::copy(dir.path(), copy.path(), fs::copy_options::recursive);

  CRV = galleryScheme();
  std::vector<std::string> box;
  program.keys().pause(1).snapshot([&box](const rt::ScriptTerminal& t) { box = boxLines(t); }).key(key::kEnter);
  ASSERT_EQ(program.run(CREATE_GALLERY), Program::Outcome::Returned);

  const Ran ran = corvik({"-C", copy.path().string(), "page", "garden", "--html5"}, elsewhere.path());
  ASSERT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(ran.err, "");
  std::string printed;
  for (const std::string& line : box) printed += line + "\n";
  EXPECT_EQ(ran.out, printed);
  EXPECT_EQ(box.front(), "GARDEN.HTM: 3 pages, 5 of 5 pictures; 6 thumbnails made, 0 current") << ran.out;
  EXPECT_EQ(box.at(1), "TEXT on BGCOLOR: contrast 2.8:1");

  for (const char* page : {"GARDEN.HTM", "GARDEN-2.HTM", "GARDEN-3.HTM"}) {
    SCOPED_TRACE(page);
    ASSERT_TRUE(fs::is_regular_file(copy.path() / page));
    EXPECT_EQ(testing_support::readFile(copy.path() / page), dir.read(page));
  }
  EXPECT_FALSE(fs::exists(copy.path() / "GARDEN-4.HTM"));
  EXPECT_NE(dir.read("GARDEN.HTM").find(R"(srcset="pics/CRVTHUMB/40x30/clear.png.png 1x, pics/CRVTHUMB/80x60/clear.png.png 2x")"),
            std::string::npos);
}

}  // namespace
