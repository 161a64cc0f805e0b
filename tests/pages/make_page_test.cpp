// Making a page apart from the screen: the outcome carries the failure and the pictures
// written, the progress hears of each picture, and nothing is shown.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/state.h"
#include "pages/create_html_page.h"
#include "screen/screen.h"
#include "tests/pages/page_in_browser_cases.h"
#include "tests/support/harness.h"

namespace {

using testing_support::Program;
using testing_support::ScratchDir;

// Records the calls so the tests can check them afterwards. One call to picture adds one entry to
// both names and plain, so the same index in each refers to the same picture.
struct Heard : pages::PageProgress {
  void started() override { ++starts; }
  void picture(std::string_view name, bool urlPlain) override {
    // The view is copied into a string of its own, so the record stays valid whatever happens to
    // the caller's buffer after the call.
    names.emplace_back(name);
    plain.push_back(urlPlain);
  }
  void finished() override { ++finishes; }
  int starts = 0, finishes = 0;
  std::vector<std::string> names;
  std::vector<bool> plain;
};

void makeFiles(const ScratchDir& dir, const std::vector<std::string>& files) {
  for (const std::string& f : files) dir.write(f, "");
}

TEST(MakePage, CountsThePicturesWrittenAndTellsTheProgressOfEach) {
  struct Case {
    const char* what;
    int across, down, files;
    std::int32_t pictures;
  };
  // The count expected is the smaller of the files and the cells: 4 x 5 gives 20 cells for 5
  // files, so 5; 3 x 2 gives 6 cells for 9 files, so 6; no columns gives 0, which still counts as
  // success with a finished page.
  const Case cases[] = {
      {"a last row not full", 4, 5, 5, 5},
      {"more files than the table holds", 3, 2, 9, 6},
      {"no columns", 0, 5, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    Program program;
    page_cases::baseScheme();
    CRV.ACROSS = c.across;
    CRV.DOWN = c.down;
    makeFiles(dir, page_cases::pictures("", c.files));
    Heard heard;
    pages::PageOutcome outcome;
    // run reports only how the program stopped, so the lambda hands the page's own result out
    // through the captured outcome.
    ASSERT_EQ(program.run([&] { outcome = pages::makePage(heard); }), Program::Outcome::Returned);
    EXPECT_TRUE(outcome.ok()) << outcome.failure;
    EXPECT_EQ(outcome.pictures, c.pictures);
    EXPECT_EQ(heard.names.size(), static_cast<std::size_t>(c.pictures));
    for (std::size_t i = 0; i < heard.names.size(); ++i) EXPECT_TRUE(heard.plain[i]) << heard.names[i];
    EXPECT_EQ(heard.starts, 1);
    EXPECT_EQ(heard.finishes, 1);
    EXPECT_EQ(scr::openScreens(), 0);
    EXPECT_NE(dir.read("PAGE.HTM").find("</HTML>"), std::string::npos);
  }
}

TEST(MakePage, ANameToEncodeIsToldAsNotPlain) {
  ScratchDir dir;
  Program program;
  page_cases::baseScheme();
  // The listing is written by hand and no picture files are made. The blank inside the second name
  // belongs to it, while the three after the last name are dropped.
  dir.write("CIN.TXT", "plain.jpg\r\nwith blank.jpg\r\ncaf\xC3\xA9.jpg   \r\n");
  Heard heard;
  pages::PageOutcome outcome;
  ASSERT_EQ(program.run([&] { outcome = pages::makePageFromListing(heard); }), Program::Outcome::Returned);
  EXPECT_TRUE(outcome.ok()) << outcome.failure;
  EXPECT_EQ(outcome.pictures, 3);
  EXPECT_EQ(heard.names, (std::vector<std::string>{"plain.jpg", "with blank.jpg", "caf\xC3\xA9.jpg"}));
  EXPECT_EQ(heard.plain, (std::vector<bool>{true, false, false}));
}

// No message box: with no key queued, one would end the script instead of returning.
TEST(MakePage, FailuresComeBackInTheOutcomeWithNothingShown) {
  struct Case {
    const char* what;
    void (*change)(const ScratchDir&);
    const char* failure;
    int starts;
  };
  // starts tells on which side of started() a failure falls: the switch, the column limit and the
  // listing fail before it, the page file and an empty listing after it. /dev/full can be opened
  // but refuses what is written, so that case gets past creating the page.
  const Case cases[] = {
      {"switch NoCreate", [](const ScratchDir&) { CRV.SWITCH = "NoCreate"; }, "Create Not Allowed", 0},
      {"ACROSS above 24", [](const ScratchDir&) { CRV.ACROSS = 25; }, "Number Across must be 24 or less", 0},
      {"listing through a regular file", [](const ScratchDir&) { CRV.PATH = "pic1.jpg/"; },
       "Cannot read folder: Not a directory", 0},
      {"blank page name", [](const ScratchDir&) { CRV.FILENAME = ""; }, "Trouble CREATING HTML file", 1},
      {"nothing listed", [](const ScratchDir&) { CRV.MASK = "*.GIF"; }, "Trouble OPENING Temp file", 1},
      {"page cannot be written",
       [](const ScratchDir& d) { std::filesystem::create_symlink("/dev/full", d.path() / "PAGE.HTM"); },
       "Trouble WRITING HTML file", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    Program program;
    page_cases::baseScheme();
    makeFiles(dir, page_cases::pictures("", 3));
    // Has to follow baseScheme, which would overwrite the changed fields, and makeFiles, which
    // makes the pic1.jpg that one case uses as a folder.
    c.change(dir);
    Heard heard;
    pages::PageOutcome outcome;
    ASSERT_EQ(program.run([&] { outcome = pages::makePage(heard); }), Program::Outcome::Returned);
    EXPECT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.failure, c.failure);
    EXPECT_EQ(heard.starts, c.starts);
    EXPECT_EQ(scr::openScreens(), 0);
  }
}

}  // namespace
