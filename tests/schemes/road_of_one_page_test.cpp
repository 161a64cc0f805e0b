// The road of one page through the whole program, from a first start in an empty directory:
// the program finder left with Esc, the defaults entered, a scheme added from the defaults on
// the demo pictures, picked under "2...Create and View_HTML Page" and its page made with Alt-C.
// tests/e2e/road_of_one_page.sh walks the same road in a real terminal and expects the same page.
#include <filesystem>
#include <string>
#include <vector>

#include "app/procedures.h"
#include "tests/schemes/scheme_files.h"

namespace schemes_test {
namespace {

namespace fs = std::filesystem;
using testing_support::Program;
using testing_support::ScratchDir;

// The defaults typed on the first start, one per field of the Default Settings form; numbers
// are typed after Ctrl-Home clears the field's 0.
struct Typed {
  std::string text;
  bool number = false;
};
const std::vector<Typed> kDefaults = {
    {"GALLERY.HTM"}, {"Demo Pictures"}, {"#FFFFFF"}, {"#000000"}, {"#0000FF"}, {"#FF0000"},
    {"#800080"},     {"BACK.GIF"},      {"1", true}, {"4", true}, {"2", true}, {""},
    {""},            {"100", true},     {"75", true}, {"3", true}, {"2", true},
};
const std::vector<Typed> kDefaultsAfterLinks = {{""}, {"demo/"}, {"*.PNG"}};

void typeFields(rt::ScriptTerminal& keys, const std::vector<Typed>& fields) {
  for (const Typed& f : fields) {
    if (f.number) keys.key(key::kCtrlHome);
    keys.type(f.text).key(key::kEnter);
  }
}

std::vector<std::string> demoPictures() {
  std::vector<std::string> names;
  const fs::path demo = testing_support::sourceDir() / "demo";
  if (fs::is_directory(demo))
    for (const auto& e : fs::directory_iterator(demo))
      if (e.is_regular_file()) names.push_back(e.path().filename().string());
  return names;
}

TEST(RoadOfOnePage, FromAFirstStartToThePage) {
  if (demoPictures().empty()) GTEST_SKIP() << "demo/ holds no pictures yet";
  ScratchDir dir;
  fs::copy(testing_support::sourceDir() / "demo", dir.path() / "demo");
  Program program;
  rt::ScriptTerminal& keys = program.keys();

  std::string menu, schemeForm, viewForm;
  keys.key(key::kEnter);                       // the title box
  keys.key(key::kEsc).key(key::kEnter);        // the finder left, its message box closed
  typeFields(keys, kDefaults);                 // the Default Settings form
  keys.key(key::kEnter);                       // Title Links: YES
  typeFields(keys, kDefaultsAfterLinks);       // Url, Path, Mask: stored
  keys.capture(&menu).key(key::kEnter);        // "1...Define HTML Schemes"
  keys.type("y").key(key::kEnter);             // the empty list adds at once, with the defaults
  keys.capture(&schemeForm).key(key::kCtrlEnter);
  keys.key(key::kEsc);                         // back to the menu
  keys.key(key::kDown).key(key::kEnter);       // "2...Create and View_HTML Page"
  keys.key(key::kEnter);                       // the one scheme
  keys.capture(&viewForm).key(key::kAltC);
  keys.key(key::kEsc).key(key::kEsc).key(key::kEsc);

  EXPECT_EQ(program.run(CORVIK10), Program::Outcome::Returned);
  EXPECT_NE(menu.find("1...Define HTML Schemes"), std::string::npos);
  EXPECT_NE(schemeForm.find("New Scheme - The Corvik Project"), std::string::npos);
  EXPECT_NE(viewForm.find("Alt_C"), std::string::npos);
  EXPECT_EQ(program.keys().keysLeft(), 0u);
  ASSERT_TRUE(dir.exists("GALLERY.HTM"));
  // The page, and the three screens the user guide shows.
  expectFixture(dir.read("GALLERY.HTM"), testing_support::fixturesDir() / "schemes" / "road_page.htm");
  expectPicture(menu, "road_menu.txt");
  expectPicture(schemeForm, "road_scheme_form.txt");
  expectPicture(viewForm, "road_view_form.txt");
}

}  // namespace
}  // namespace schemes_test
