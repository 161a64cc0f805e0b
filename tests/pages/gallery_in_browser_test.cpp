// A gallery of 240 pictures with 1x and 2x thumbnails (drawn with vips, as the store would hold
// them), 6 across and 10 down, as headless Chromium shows it at 1280 x 800
// (tests/tools/gallery-in-browser.mjs): four pages reached through their "next" links, 60
// pictures and 6 columns on the first, the 2x thumbnail chosen at a device pixel ratio of 2 and
// the 1x at 1, every image at its thumbnail's size, every link reaching its original, every
// picture shown once; fewer columns on a narrow screen; and the browser's own value of every
// named colour the writer knows.
#include <cctype>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pages/css_colour.h"
#include "pages/gallery_page.h"
#include "tests/pages/gallery_cases.h"
#include "tests/support/harness.h"
#include "tests/support/html5.h"

namespace {

namespace fs = std::filesystem;
using pages::gallery::Picture;
using testing_support::ScratchDir;

std::vector<std::string> split(const std::string& line, char on = '\t') {
  std::vector<std::string> out;
  std::size_t from = 0;
  for (std::size_t at; (at = line.find(on, from)) != std::string::npos; from = at + 1) out.push_back(line.substr(from, at - from));
  out.push_back(line.substr(from));
  return out;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) out.push_back(line);
  return out;
}

// The file a file: URL names, its %XX decoded; "" for any other URL.
std::string fileOf(const std::string& url) {
  if (url.rfind("file://", 0) != 0) return "";
  std::string out;
  for (std::size_t i = 7; i < url.size(); ++i) {
    if (url[i] == '%' && i + 2 < url.size() && std::isxdigit(static_cast<unsigned char>(url[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(url[i + 2]))) {
      out += static_cast<char>(std::stoi(url.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += url[i];
    }
  }
  return out;
}

struct Image {
  std::string page, alt;
  long width = 0, height = 0, naturalWidth = 0, naturalHeight = 0;
  double shownWidth = 0, shownHeight = 0;
  std::string currentSrc, link, caption;
};

TEST(GalleryInBrowser, TwoHundredFortyPicturesOnFourPagesAtBothPixelRatios) {
  if (!fs::exists("/usr/bin/chromium")) {
    if (testing_support::onBuildMachine()) FAIL() << "chromium is not installed (CI is set: the gallery must be seen in a browser)";
    GTEST_SKIP() << "chromium is not installed: the gallery was not seen in a browser";
  }
  ScratchDir dir;
  std::string listing;
  ASSERT_EQ(testing_support::runProgram(
                (testing_support::sourceDir() / "tests/support/make-gallery-pictures").string(),
                {dir.path().string(), "240"}, &listing),
            0)
      << listing;
  std::vector<Picture> pictures;
  std::map<std::string, const Picture*> byName;
  for (const std::string& line : lines(listing)) {
    const std::vector<std::string> f = split(line);
    ASSERT_EQ(f.size(), 7u) << line;
    pictures.push_back(Picture{f[0], {f[1], std::stoi(f[2]), std::stoi(f[3])}, {f[4], std::stoi(f[5]), std::stoi(f[6])}});
  }
  ASSERT_EQ(pictures.size(), 240u);
  for (const Picture& p : pictures) byName[p.name] = &p;

  SchemeRecord scheme = gallery_cases::baseScheme();
  scheme.ACROSS = 6;
  scheme.DOWN = 10;
  const pages::gallery::Outcome outcome = pages::gallery::writeGallery(scheme, pictures, dir.path().string());
  ASSERT_TRUE(outcome.ok()) << outcome.failures.front().text();
  ASSERT_EQ(outcome.pages,
            (std::vector<std::string>{"GALLERY.HTM", "GALLERY-2.HTM", "GALLERY-3.HTM", "GALLERY-4.HTM"}));

  // Its pages pass the checkers as every case's do (gallery_checked_test.cpp).
  std::vector<fs::path> written;
  for (const std::string& page : outcome.pages) written.push_back(dir.path() / page);
  const testing_support::Html5Results checked = testing_support::checkHtml5(written);
  for (const std::string& t : checked.trouble) ADD_FAILURE() << t;
  for (const fs::path& page : written) EXPECT_TRUE(checked.of(page).cleanBut({})) << page << "\n" << checked.of(page).describe();

  std::string names;
  for (const auto& c : pages::css::namedColours()) names += std::string(c.name) + "\n";
  dir.write("colours.txt", names);

  std::string said;
  const int status = testing_support::runProgram(
      "node", {(testing_support::testToolsDir() / "gallery-in-browser.mjs").string(),
               testing_support::installedToolsDir().string(), (dir.path() / "GALLERY.HTM").string(),
               "1,2", "400", (dir.path() / "colours.txt").string()},
      &said);
  ASSERT_EQ(status, 0) << said;
  const std::vector<std::string> report = lines(said);
  ASSERT_FALSE(report.empty());
  ASSERT_EQ(report.back(), "DONE") << said;

  std::map<int, std::vector<std::vector<std::string>>> pagesSeen;
  std::map<int, std::vector<Image>> imagesSeen;
  long narrowColumns = -1;
  std::map<std::string, std::string> colours;
  for (const std::string& line : report) {
    const std::vector<std::string> f = split(line);
    if (f[0] == "ERROR") ADD_FAILURE() << line;
    if (f[0] == "PAGE" && f.size() == 5) pagesSeen[std::stoi(f[1])].push_back(f);
    if (f[0] == "NARROW" && f.size() == 3) narrowColumns = std::stol(f[2]);
    if (f[0] == "COLOUR" && f.size() == 3) colours[f[1]] = f[2];
    if (f[0] == "IMG" && f.size() == 13)
      imagesSeen[std::stoi(f[1])].push_back(Image{f[2], f[3], std::stol(f[4]), std::stol(f[5]), std::stol(f[6]),
                                                  std::stol(f[7]), std::stod(f[8]), std::stod(f[9]), f[10], f[11], f[12]});
  }

  for (const int dpr : {1, 2}) {
    SCOPED_TRACE("device pixel ratio " + std::to_string(dpr));
    const auto& seen = pagesSeen[dpr];
    ASSERT_EQ(seen.size(), 4u) << "the pages reached through their next links";
    for (std::size_t i = 0; i < seen.size(); ++i)
      EXPECT_EQ(fileOf(seen[i][2]), (dir.path() / outcome.pages[i]).string());
    EXPECT_EQ(seen[0][3], "60");
    EXPECT_EQ(seen[0][4], "6");

    std::set<std::string> shown;
    ASSERT_EQ(imagesSeen[dpr].size(), 240u);
    for (const Image& img : imagesSeen[dpr]) {
      SCOPED_TRACE(img.alt);
      EXPECT_TRUE(shown.insert(img.alt).second) << "shown twice";
      const auto it = byName.find(img.alt);
      ASSERT_NE(it, byName.end()) << "not a picture of the gallery";
      const Picture& p = *it->second;
      EXPECT_EQ(img.width, p.one.width);
      EXPECT_EQ(img.height, p.one.height);
      EXPECT_EQ(img.shownWidth, p.one.width);
      EXPECT_EQ(img.shownHeight, p.one.height);
      const pages::gallery::Thumbnail& chosen = dpr == 2 ? p.two : p.one;
      EXPECT_EQ(fileOf(img.currentSrc), (dir.path() / chosen.file).string());
      // The browser divides the file's own size by its density: the 2x file, twice the size,
      // comes to the 1x size when its descriptor is right.
      EXPECT_EQ(img.naturalWidth, p.one.width);
      EXPECT_EQ(img.naturalHeight, p.one.height);
      const std::string original = (dir.path() / "pics" / p.name).string();
      EXPECT_EQ(fileOf(img.link), original);
      EXPECT_EQ(fileOf(img.caption), original);
      EXPECT_TRUE(fs::is_regular_file(fileOf(img.link)));
    }
    EXPECT_EQ(shown.size(), 240u);
  }

  EXPECT_GE(narrowColumns, 1);
  EXPECT_LT(narrowColumns, 6) << "a narrow screen keeps all six columns";

  ASSERT_EQ(colours.size(), pages::css::namedColours().size());
  for (const auto& c : pages::css::namedColours())
    EXPECT_EQ(colours[std::string(c.name)], "rgb(" + std::to_string(c.rgb.r) + ", " + std::to_string(c.rgb.g) + ", " +
                                                std::to_string(c.rgb.b) + ")")
        << c.name;
}

}  // namespace
