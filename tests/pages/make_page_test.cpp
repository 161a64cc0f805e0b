// Making a page apart from the screen: the outcome carries the failure and the pictures
// written, the progress hears of each picture, and nothing is shown. The page is made from
// the scheme and the listing given, not from the program's shared state.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/state.h"
#include "pages/create_html_page.h"
#include "pages/page_format.h"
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

// The listing, then the page, as the commands make them: the scheme passed as a value, with
// CRV blanked so that nothing can be taken from it.
pages::PageOutcome made(pages::PageProgress& progress) {
  const SchemeRecord scheme = CRV;
  clear(CRV);
  const pages::Listed listed = pages::listPictures(scheme);
  if (!listed.outcome.ok()) return listed.outcome;
  return pages::makePage(scheme, listed.names, progress, scheme.FILENAME.clip());
}

TEST(MakePage, CountsThePicturesWrittenAndTellsTheProgressOfEach) {
  struct Case {
    const char* what;
    int across, down, files;
    std::int32_t pictures;
  };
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
    ASSERT_EQ(program.run([&] { outcome = made(heard); }), Program::Outcome::Returned);
    EXPECT_TRUE(outcome.ok()) << pages::fullText(outcome);
    EXPECT_EQ(outcome.pictures, c.pictures);
    EXPECT_EQ(outcome.listed, c.files);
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
  const rt::Listing listing = page_cases::listingOf("plain.jpg\r\nwith blank.jpg\r\ncaf\xC3\xA9.jpg   \r\n");
  Heard heard;
  pages::PageOutcome outcome;
  ASSERT_EQ(program.run([&] { outcome = pages::makePage(CRV, listing, heard, "PAGE.HTM"); }), Program::Outcome::Returned);
  EXPECT_TRUE(outcome.ok()) << pages::fullText(outcome);
  EXPECT_EQ(outcome.pictures, 3);
  EXPECT_EQ(heard.names, (std::vector<std::string>{"plain.jpg", "with blank.jpg", "caf\xC3\xA9.jpg"}));
  EXPECT_EQ(heard.plain, (std::vector<bool>{true, false, false}));
}

// A dry run reads back the pictures a page shows: the names of its picture cells, whatever
// they hold, under any URL and PATH, with thumbnails or without, and only as many as it holds.
TEST(MakePage, ThePicturesAPageShowsAreReadBackFromIt) {
  ScratchDir dir;
  Program program;
  page_cases::baseScheme();
  CRV.ACROSS = 2;
  CRV.DOWN = 2;
  CRV.PATH = "my pics\\";
  CRV.URL = "http://example.org/a\"b&c/";
  const rt::Listing listing = page_cases::listingOf(
      "100%.jpg\r\nwith blank.jpg\r\n   \r\ncaf\xC3\xA9 \"x\".jpg   \r\nnot shown.jpg\r\n");
  const std::vector<std::string> shown{"100%.jpg", "with blank.jpg", "caf\xC3\xA9 \"x\".jpg"};
  EXPECT_EQ(pages::namesOnThePage(CRV, listing), shown);
  const pages::ShownImages thumbnails{{"100%.jpg", "CRVTHUMB/1x1/100%.jpg.jpg"}};
  for (const pages::ShownImages* images : {static_cast<const pages::ShownImages*>(nullptr), &thumbnails}) {
    pages::PageProgress unwatched;
    pages::PageOutcome outcome;
    ASSERT_EQ(program.run([&] { outcome = pages::makePage(CRV, listing, unwatched, "PAGE.HTM", images); }),
              Program::Outcome::Returned);
    ASSERT_TRUE(outcome.ok()) << pages::fullText(outcome);
    EXPECT_EQ(pages::picturesOnPage(CRV, dir.read("PAGE.HTM")), shown) << (images ? "with thumbnails" : "plain");
  }
  // A page of another scheme's folder shows none of this one's.
  SchemeRecord other = CRV;
  other.PATH = "other\\";
  EXPECT_TRUE(pages::picturesOnPage(other, dir.read("PAGE.HTM")).empty());
  EXPECT_TRUE(pages::picturesOnPage(CRV, "not a page").empty());
}

// No message box: with no key queued, one would end the script instead of returning. Each
// failure is a kind, drawn as the message box shows it and in full as a command says it.
TEST(MakePage, FailuresComeBackInTheOutcomeWithNothingShown) {
  using pages::PageFailure;
  struct Case {
    const char* what;
    void (*change)(const ScratchDir&);
    PageFailure failure;
    const char* shown;
    const char* full;
    int starts;
  };
  const Case cases[] = {
      {"switch NoCreate", [](const ScratchDir&) { CRV.SWITCH = "NoCreate"; }, PageFailure::CreateNotAllowed,
       "Create Not Allowed", "Create Not Allowed", 0},
      {"ACROSS above 24", [](const ScratchDir&) { CRV.ACROSS = 25; }, PageFailure::TooManyAcross,
       "Number Across must be 24 or less", "Number Across must be 24 or less", 0},
      {"listing through a regular file", [](const ScratchDir&) { CRV.PATH = "pic1.jpg/"; },
       PageFailure::FolderUnreadable, "Cannot read folder: Not a directory",
       "Cannot read folder pic1.jpg/: Not a directory", 0},
      {"listing file in a folder's place",
       [](const ScratchDir& d) { std::filesystem::create_directories(d.path() / "CIN.TXT" / "old"); },
       PageFailure::ListingUnwritten, "Cannot write CIN.TXT: Is a directory", "Cannot write CIN.TXT: Is a directory",
       0},
      {"folder not there", [](const ScratchDir&) { CRV.PATH = "nothere/"; }, PageFailure::FolderMissing,
       "Trouble OPENING Temp file", "Cannot read folder nothere/: No such file or directory", 1},
      {"blank page name", [](const ScratchDir&) { CRV.FILENAME = ""; }, PageFailure::PageNotCreated,
       "Trouble CREATING HTML file", "Trouble CREATING HTML file (INVALID FILENAME)", 1},
      {"nothing listed", [](const ScratchDir&) { CRV.MASK = "*.GIF"; }, PageFailure::NoPictures,
       "Trouble OPENING Temp file", "PAGE.HTM: Trouble OPENING Temp file (no picture matches *.GIF)", 1},
      {"page cannot be written",
       [](const ScratchDir& d) { std::filesystem::create_symlink("/dev/full", d.path() / "PAGE.HTM"); },
       PageFailure::PageNotWritten, "Trouble WRITING HTML file",
       "PAGE.HTM: Trouble WRITING HTML file (Cannot write PAGE.HTM: No space left on device)", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    Program program;
    page_cases::baseScheme();
    makeFiles(dir, page_cases::pictures("", 3));
    c.change(dir);
    Heard heard;
    pages::PageOutcome outcome;
    ASSERT_EQ(program.run([&] { outcome = made(heard); }), Program::Outcome::Returned);
    EXPECT_TRUE(outcome.failure == c.failure) << pages::fullText(outcome);
    EXPECT_EQ(pages::shownText(outcome), c.shown);
    EXPECT_EQ(pages::fullText(outcome), c.full);
    EXPECT_EQ(heard.starts, c.starts);
    EXPECT_EQ(scr::openScreens(), 0);
  }
}

// A cause longer than any box is kept whole in the outcome: only a screen cuts it.
TEST(MakePage, ALongCauseIsKeptWhole) {
  ScratchDir dir;
  Program program;
  page_cases::baseScheme();
  const std::string folder = std::string(44, 'f') + "/";  // all of PATH
  dir.write(folder.substr(0, folder.size() - 1), "a file where the folder should be");
  CRV.PATH = folder;
  pages::PageProgress unwatched;
  pages::PageOutcome outcome;
  ASSERT_EQ(program.run([&] { outcome = made(unwatched); }), Program::Outcome::Returned);
  EXPECT_EQ(pages::fullText(outcome), "Cannot read folder " + folder + ": Not a directory");
}

}  // namespace
