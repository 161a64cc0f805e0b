// Every page of every gallery case (gallery_cases.h) through the three checkers at once: the
// Nu Html Checker and html-validate find nothing, axe-core finds no violation of its WCAG 2 A
// and AA rules but the contrast the writer warned of, and Tab shows the focus on every link.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pages/gallery_page.h"
#include "tests/pages/gallery_cases.h"
#include "tests/support/harness.h"
#include "tests/support/html5.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ScratchDir;

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

void replaceFirst(std::string& text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
}

TEST(GalleryChecked, EveryPageOfEveryCasePassesTheCheckers) {
  ScratchDir dir;
  std::vector<fs::path> pages;
  std::map<fs::path, std::vector<std::string>> expectedAxe;
  for (const gallery_cases::Case& c : gallery_cases::cases()) {
    const fs::path folder = dir.path() / c.name;
    fs::create_directories(folder);
    const pages::gallery::Outcome outcome = pages::gallery::writeGallery(c.scheme, c.pictures, folder.string());
    ASSERT_TRUE(outcome.ok()) << c.name << ": " << outcome.failures.front().text();
    // Text or links below the minimum are what axe's contrast rule finds; VLINK and ALINK it
    // cannot see, as no link is visited or pressed.
    bool lowContrast = false;
    for (const auto& w : outcome.contrastWarnings) lowContrast = lowContrast || w.foreground == "TEXT" || w.foreground == "LINK";
    for (const std::string& page : outcome.pages) {
      pages.push_back(folder / page);
      expectedAxe[folder / page] = lowContrast ? std::vector<std::string>{"color-contrast"} : std::vector<std::string>{};
    }
  }
  ASSERT_GT(std::count_if(expectedAxe.begin(), expectedAxe.end(), [](const auto& e) { return !e.second.empty(); }), 0)
      << "no case shows that axe sees low contrast";

  // A page with faults each checker must find, in the same batch: a picture without its alt,
  // an id given twice, and links whose focus is hidden. A checker that finds nothing here is
  // not checking.
  const fs::path faulty = dir.path() / "faulty" / "GALLERY.HTM";
  {
    fs::create_directories(faulty.parent_path());
    std::string page = testing_support::readFile(pages.front());
    replaceFirst(page, " alt=\"IMG_0001.JPG\"", "");
    replaceFirst(page, "<main>", "<main id=\"x\"><p id=\"x\">twice</p>");
    replaceFirst(page, "</style>", "a:focus,a:focus-visible{outline:none}\n</style>");
    dir.write(fs::relative(faulty, dir.path()).string(), page);
  }
  std::vector<fs::path> batch = pages;
  batch.push_back(faulty);

  const testing_support::Html5Results results = testing_support::checkHtml5(batch);
  std::string trouble;
  for (const std::string& t : results.trouble) trouble += t + "\n";
  ASSERT_TRUE(results.trouble.empty()) << trouble;

  for (const fs::path& page : pages) {
    const testing_support::Html5Report& r = results.of(page);
    EXPECT_TRUE(r.cleanBut(expectedAxe[page])) << fs::relative(page, dir.path()) << "\n" << r.describe();
    EXPECT_EQ(r.linksFocused, static_cast<long>(count(testing_support::readFile(page), "<a href=")))
        << fs::relative(page, dir.path());
  }

  const testing_support::Html5Report& bad = results.of(faulty);
  EXPECT_FALSE(bad.nu.empty()) << "the Nu Html Checker missed the faults";
  EXPECT_FALSE(bad.htmlValidate.empty()) << "html-validate missed the faults";
  EXPECT_NE(std::find(bad.axeRules.begin(), bad.axeRules.end(), "image-alt"), bad.axeRules.end()) << bad.describe();
  EXPECT_FALSE(bad.focus.empty()) << "the focus walk missed the hidden focus";
}

}  // namespace
