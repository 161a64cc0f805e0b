// CREATE_HTML: generated pages byte for byte against fixtures, the refusals and failures with
// their messages, the processing window, and the files closed on every path.
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "build_settings.h"
#include "data/state.h"
#include "pages/create_html_page.h"
#include "pages/procedures.h"
#include "runtime/cp437.h"
#include "runtime/keys.h"
#include "runtime/text_file.h"
#include "screen/screen.h"
#include "tests/pages/page_in_browser_cases.h"
#include "tests/support/harness.h"
#include "tests/support/html32.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Program;
using testing_support::ScratchDir;

std::string expectedPage(const std::string& fixture) {
  std::string page = testing_support::readFile(testing_support::fixturesDir() / "pages" / fixture);
  EXPECT_FALSE(page.empty()) << "missing fixture " << fixture;
  const std::string standard = "mailto:corvik@example.org";
  const std::size_t at = page.find(standard);
  if (at != std::string::npos) page.replace(at, standard.size(), std::string("mailto:") + build::kAuthorEmail);
  return page;
}

void makeFiles(const ScratchDir& dir, const std::vector<std::string>& files) {
  for (const std::string& f : files) {
    fs::create_directories((dir.path() / f).parent_path());
    dir.write(f, "");
  }
}

// Runs one generation of the case in the current scratch directory; returns how it stopped.
Program::Outcome generate(Program& program, const ScratchDir& dir, const page_cases::PageCase& c) {
  page_cases::baseScheme();
  c.scheme();
  makeFiles(dir, c.files);
  if (!c.listing.empty()) return program.run([&] { pages::writePageOnScreen(CRV, page_cases::listingOf(c.listing)); });
  return program.run(CREATE_HTML);
}

// The page in the scratch directory is HTML 3.2 but for what its form and the fixture's
// scheme make.
void expectHtml32(const ScratchDir& dir, const std::string& fixture = "") {
  EXPECT_EQ(testing_support::joined(
                testing_support::html32Complaints(dir.path() / "PAGE.HTM", page_cases::expectedComplaints(fixture))),
            "");
}

int openDescriptors() {
  int n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

TEST(CreateHtml, PagesMatchFixtures) {
  for (const page_cases::PageCase& c : page_cases::cases()) {
    SCOPED_TRACE(c.fixture);
    ScratchDir dir;
    Program program;
    // No key is queued: a message box would end the script instead of returning.
    ASSERT_EQ(generate(program, dir, c), Program::Outcome::Returned);
    EXPECT_EQ(dir.read("PAGE.HTM"), expectedPage(c.fixture));
    expectHtml32(dir, c.fixture);
    EXPECT_EQ(scr::openScreens(), 0);
  }
}

// Settings that must give a page already held by a fixture.
TEST(CreateHtml, EquivalentSchemesGiveTheSamePage) {
  struct Variant {
    const char* what;
    const char* fixture;
    void (*change)();
  };
  const Variant variants[] = {
      {"LINKS no", "nine_4x5.htm", [] { CRV.LINKS = "no"; }},
      {"LINKS blank", "nine_4x5.htm", [] { CRV.LINKS = ""; }},
      {"SWITCH compared with case", "nine_4x5.htm", [] { CRV.SWITCH = "nocreate"; }},
      {"mask in lower case", "nine_4x5.htm", [] { CRV.MASK = "*.jpg"; }},
      {"DOWN 0", "empty_table.htm", [] { CRV.DOWN = 0; }},
      {"ACROSS negative", "empty_table.htm", [] { CRV.ACROSS = -2; }},
      {"DOWN negative", "empty_table.htm", [] { CRV.DOWN = -1; }},
  };
  for (const Variant& v : variants) {
    SCOPED_TRACE(v.what);
    ScratchDir dir;
    Program program;
    page_cases::baseScheme();
    v.change();
    makeFiles(dir, std::string(v.fixture) == "nine_4x5.htm" ? page_cases::ninePictures() : page_cases::pictures("", 3));
    ASSERT_EQ(program.run(CREATE_HTML), Program::Outcome::Returned);
    EXPECT_EQ(dir.read("PAGE.HTM"), expectedPage(v.fixture));
    expectHtml32(dir, v.fixture);
  }
}

// The values that follow each `before` in the page, in order.
std::vector<std::string> valuesAfter(const std::string& page, const std::string& before) {
  std::vector<std::string> found;
  for (std::size_t at = 0; (at = page.find(before, at)) != std::string::npos;) {
    at += before.size();
    found.push_back(page.substr(at, page.find('"', at) - at));
  }
  return found;
}

// Names are checked for bytes to encode in wide steps; one such byte anywhere in a name of any
// length, including the overlapping tail of the last step, must be encoded, and the bytes at
// the edges of the plain ranges must stay as they are.
TEST(CreateHtml, EncodesEveryByteOutsideTheUrlSetAtEveryPositionOfANameOfAnyLength) {
  ScratchDir dir;
  Program program;
  page_cases::baseScheme();
  CRV.ACROSS = 24;
  CRV.DOWN = 9999;
  CRV.LINKS = "NO";
  // Each just outside a plain range, or a byte that would end or bend a URL.
  const std::string encoded = std::string(",:@[`{^ #?%\\\"&'<>\x01\x7F\x80\xC3\xFF", 22);
  const std::string kept = "-./09AZ_az~";
  auto hex = [](char c) {
    static const char* digits = "0123456789ABCDEF";
    const auto b = static_cast<unsigned char>(c);
    return std::string{'%', digits[b >> 4], digits[b & 0x0F]};
  };
  std::string listing;
  std::vector<std::string> expected;
  for (const std::size_t length : {7u, 8u, 9u, 15u, 16u, 17u, 24u, 33u}) {
    const std::string clean(length, 'a');
    listing += clean + "\r\n";
    expected.push_back(clean);
    for (const char byte : encoded + kept) {
      const bool keep = kept.find(byte) != std::string::npos;
      for (std::size_t at = 0; at < length; ++at) {
        std::string name = clean;
        name[at] = byte;
        if (byte == ' ' && at == length - 1) continue;  // trailing blanks are not part of a name
        listing += name + "\r\n";
        expected.push_back(clean.substr(0, at) + (keep ? std::string(1, byte) : hex(byte)) + clean.substr(at + 1));
      }
    }
  }
  ASSERT_EQ(program.run([&] { pages::writePageOnScreen(CRV, page_cases::listingOf(listing)); }),
            Program::Outcome::Returned);
  const std::string page = dir.read("PAGE.HTM");
  EXPECT_TRUE(valuesAfter(page, "<IMG SRC=\"") == expected);
  std::vector<std::string> links = valuesAfter(page, "<A HREF=\"");
  ASSERT_EQ(links.size(), expected.size() + 2);  // the foot's two links follow the cells
  links.resize(expected.size());
  EXPECT_TRUE(links == expected);
  expectHtml32(dir);
}

// A page of many blocks, each written out while the next is built: every name must be there
// once and in listing order, in both of its cells, whatever the lengths of the lines (one
// name is longer than a block).
TEST(CreateHtml, ALargePageHoldsEveryNameInOrder) {
  ScratchDir dir;
  Program program;
  page_cases::baseScheme();
  CRV.ACROSS = 24;
  CRV.DOWN = 9999;
  CRV.PATH = "pics/";
  std::vector<std::string> names;
  std::string listing;
  for (int i = 0; i < 20000; ++i) {
    names.push_back(i == 7777 ? std::string(rt::TextFile::kBlock + (100 << 10), 'L') + ".jpg"
                              : "picture" + std::to_string(10000 + i) + std::string(i % 29, 'x') + ".jpg");
    listing += names.back() + "\r\n";
  }
  ASSERT_EQ(program.run([&] { pages::writePageOnScreen(CRV, page_cases::listingOf(listing)); }),
            Program::Outcome::Returned);

  const std::string page = dir.read("PAGE.HTM");
  auto targets = [&](const std::string& before) { return valuesAfter(page, before); };
  std::vector<std::string> expected;
  for (const std::string& n : names) expected.push_back("pics/" + n);
  EXPECT_TRUE(targets("<IMG SRC=\"") == expected) << "the picture cells";
  EXPECT_TRUE(targets("<A href=\"") == expected) << "the name cells";
  std::size_t rows = 0;
  for (std::size_t at = 0; (at = page.find("<TR>\r\n", at)) != std::string::npos; ++at) ++rows;
  EXPECT_EQ(rows, 2 * ((names.size() + 23) / 24));
  EXPECT_TRUE(page.ends_with("</HTML>\r\n"));
  expectHtml32(dir);
}

TEST(CreateHtml, SecondGenerationReadsItsOwnListing) {
  ScratchDir dir;
  Program program;
  page_cases::baseScheme();
  makeFiles(dir, page_cases::pictures("", 8));
  ASSERT_EQ(program.run(CREATE_HTML), Program::Outcome::Returned);
  ASSERT_EQ(dir.read("PAGE.HTM"), expectedPage("eight_across4.htm"));
  expectHtml32(dir);

  for (const std::string& f : page_cases::pictures("", 8)) fs::remove(dir.path() / f);
  makeFiles(dir, page_cases::ninePictures());
  ASSERT_EQ(program.run(CREATE_HTML), Program::Outcome::Returned);
  EXPECT_EQ(dir.read("PAGE.HTM"), expectedPage("nine_4x5.htm"));
  expectHtml32(dir);
  EXPECT_EQ(dir.read("CIN.TXT").substr(0, 20), "boat.jpg\r\nCastle.JPG");
}

TEST(CreateHtml, RefusalsAndFailuresShowTheirMessageAndCloseEverything) {
  struct Failure {
    const char* what;
    std::function<void(const ScratchDir&)> setUp;
    const char* message;
    std::function<void(const ScratchDir&)> check;
  };
  const std::vector<Failure> failures = {
      {"switch NoCreate",
       [](const ScratchDir& d) {
         CRV.SWITCH = "NoCreate";
         d.write("PAGE.HTM", "previous page");
       },
       "Create Not Allowed",
       [](const ScratchDir& d) {
         EXPECT_EQ(d.read("PAGE.HTM"), "previous page");
         EXPECT_FALSE(d.exists("CIN.TXT")) << "no listing may run";
       }},
      {"ACROSS above 24", [](const ScratchDir&) { CRV.ACROSS = 25; }, "Number Across must be 24 or less",
       [](const ScratchDir& d) {
         EXPECT_FALSE(d.exists("CIN.TXT"));
         EXPECT_FALSE(d.exists("PAGE.HTM"));
       }},
      {"blank file name", [](const ScratchDir&) { CRV.FILENAME = ""; }, "Trouble CREATING HTML file",
       [](const ScratchDir& d) { EXPECT_TRUE(d.exists("CIN.TXT")); }},
      {"file name with a directory", [](const ScratchDir&) { CRV.FILENAME = "../x.htm"; }, "Trouble CREATING HTML file",
       [](const ScratchDir& d) { EXPECT_FALSE(fs::exists(d.path().parent_path() / "x.htm")); }},
      {"file name ..", [](const ScratchDir&) { CRV.FILENAME = ".."; }, "Trouble CREATING HTML file",
       [](const ScratchDir&) {}},
      {"file name with a blank", [](const ScratchDir&) { CRV.FILENAME = "my page.htm"; }, "Trouble CREATING HTML file",
       [](const ScratchDir& d) { EXPECT_FALSE(d.exists("my page.htm")); }},
      {"nothing matches", [](const ScratchDir&) { CRV.MASK = "*.GIF"; }, "Trouble OPENING Temp file",
       [](const ScratchDir& d) {
         EXPECT_TRUE(d.exists("PAGE.HTM"));
         EXPECT_EQ(d.read("PAGE.HTM"), "");
       }},
      {"missing directory: an empty listing replaces the old one",
       [](const ScratchDir& d) {
         CRV.PATH = "nothere/";
         d.write("CIN.TXT", "pic1.jpg\r\npic2.jpg\r\n");
       },
       "Trouble OPENING Temp file",
       [](const ScratchDir& d) {
         EXPECT_EQ(d.read("PAGE.HTM"), "");
         EXPECT_EQ(d.read("CIN.TXT"), "");
       }},
      // A listing that fails leaves the page and the old listing as they were, unread.
      {"folder through a regular file",
       [](const ScratchDir& d) {
         CRV.PATH = "pic1.jpg/";
         d.write("PAGE.HTM", "previous page");
         d.write("CIN.TXT", "pic1.jpg\r\n");
       },
       "Cannot read folder: Not a directory",
       [](const ScratchDir& d) {
         EXPECT_EQ(d.read("PAGE.HTM"), "previous page");
         EXPECT_EQ(d.read("CIN.TXT"), "pic1.jpg\r\n");
       }},
      {"listing file cannot be written",
       [](const ScratchDir& d) {
         d.write("PAGE.HTM", "previous page");
         fs::create_directories(d.path() / "CIN.TXT" / "old");  // a folder in the listing file's place
       },
       "Cannot write CIN.TXT: Is a directory",
       [](const ScratchDir& d) {
         EXPECT_EQ(d.read("PAGE.HTM"), "previous page");
         std::vector<std::string> names;
         for (const auto& e : fs::directory_iterator(d.path())) names.push_back(e.path().filename().string());
         std::sort(names.begin(), names.end());
         EXPECT_EQ(names, (std::vector<std::string>{"CIN.TXT", "PAGE.HTM", "pic1.jpg", "pic2.jpg", "pic3.jpg",
                                                    "pic4.jpg", "pic5.jpg"}))
             << "the unfinished listing is removed";
       }},
      {"page cannot be written",
       [](const ScratchDir& d) { fs::create_symlink("/dev/full", d.path() / "PAGE.HTM"); },
       "Trouble WRITING HTML file", [](const ScratchDir&) {}},
  };
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.what);
    ScratchDir dir;
    Program program;
    page_cases::baseScheme();
    makeFiles(dir, page_cases::pictures("", 5));
    f.setUp(dir);
    const int descriptors = openDescriptors();
    std::string boxRow;
    program.keys().snapshot([&](const rt::ScriptTerminal& t) { boxRow = t.row(12); }).key(key::kEnter);
    ASSERT_EQ(program.run(CREATE_HTML), Program::Outcome::Returned);
    EXPECT_NE(boxRow.find(f.message), std::string::npos) << "message box row: " << boxRow;
    EXPECT_EQ(program.keys().keysLeft(), 0u);
    EXPECT_EQ(scr::openScreens(), 0);
    EXPECT_EQ(openDescriptors(), descriptors) << "a file was left open";
    f.check(dir);
  }
}

// Keeps the last screen drawn while the processing window was up, and moves the clock on
// 10 ms each time the program reads it, so the program never sees more time pass than it asked.
class DrawingTerminal : public rt::ScriptTerminal {
 public:
  void present(const rt::CellBuffer& cells, const rt::Cursor& cursor) override {
    rt::ScriptTerminal::present(cells, cursor);
    if (row(10).substr(0, 3) == "\u2554") {
      ++framesWithWindow;
      lastWithWindow = picture();
      fieldAttr = attr(12, 24);
      windowAttr = attr(12, 6);
    }
  }
  std::int64_t clockMs() override {
    advanceClock(10);
    ++clockReads;
    return rt::ScriptTerminal::clockMs();
  }
  int clockReads = 0;
  int framesWithWindow = 0;
  std::string lastWithWindow;
  std::uint8_t fieldAttr = 0, windowAttr = 0;
};

std::vector<std::string> lines(const std::string& picture) {
  std::vector<std::string> out;
  std::size_t from = 0;
  for (std::size_t at; (at = picture.find('\n', from)) != std::string::npos; from = at + 1)
    out.push_back(picture.substr(from, at - from));
  out.push_back(picture.substr(from));
  return out;
}

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(CreateHtml, ProcessingWindowShowsTheFilesAndDrawsAtMostThirtyTimesASecond) {
  ScratchDir dir;
  Program program;
  DrawingTerminal terminal;
  rt::setTerminal(&terminal);
  page_cases::baseScheme();
  CRV.PATH = "pics/";
  CRV.DOWN = 10;
  makeFiles(dir, page_cases::pictures("pics/", 40));  // pic9.jpg sorts last
  ASSERT_EQ(program.run(CREATE_HTML), Program::Outcome::Returned);

  const std::vector<std::string> rows = lines(terminal.lastWithWindow);
  ASSERT_EQ(rows.size(), 25u);
  const std::string side = "\u2551" + std::string(78, ' ') + "\u2551";
  EXPECT_EQ(rows[9], "\u2554" + repeat("\u2550", 78) + "\u2557");
  EXPECT_EQ(rows[10], side);
  EXPECT_EQ(rows[11], "\u2551    I am Processing : " + std::string("pics/pic9.jpg") + std::string(45 - 13, ' ') +
                          std::string(11, ' ') + "\u2551");
  EXPECT_EQ(rows[12], side);
  EXPECT_EQ(rows[13], side);
  EXPECT_EQ(rows[14], "\u255A" + repeat("\u2550", 78) + "\u255D");
  expectHtml32(dir);
  EXPECT_EQ(terminal.windowAttr, 0x2F);
  EXPECT_EQ(terminal.fieldAttr, 0x0F);
  // At most one frame per 33 ms of the time the program saw, besides the empty window, the
  // first file and the last; never one per file.
  EXPECT_GE(terminal.framesWithWindow, 3);
  EXPECT_LE(terminal.framesWithWindow, terminal.clockReads * 10 / 33 + 3);
  EXPECT_LT(terminal.framesWithWindow, 40);
  rt::setTerminal(&program.term());
}

}  // namespace
