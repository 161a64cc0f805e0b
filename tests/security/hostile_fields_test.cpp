// Schemes whose fields hold shell syntax: generating the page and starting the browser and the
// viewer on it run nothing (no file X ever appears), the page goes only into the current
// directory, and file names with markup characters are encoded in links and escaped in text,
// so that the page stays valid HTML 3.2.
#include <cctype>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/state.h"
#include "pages/procedures.h"
#include "runtime/keys.h"
#include "screen/screen.h"
#include "shell/runner.h"
#include "tests/reliability/whole_program.h"
#include "tests/support/fake_programs.h"
#include "tests/support/harness.h"
#include "tests/support/html32.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Program;
using testing_support::ScratchDir;

const std::vector<std::string> kPayloads = {
    "; touch X",  "$(touch X)", "`touch X`", "$(touchX)", "`touchX`", "\"q\" 'x' > X", "| touch X", "> X",
    "a  b   c ",  "x;y|z>X",
};
// The working directory of the system record, part of every page path a launch is given.
const std::string kWorking = "$(touch X) ; `touch X` |";
// Picture names with markup in them (no slash can be in a name).
const std::vector<std::string> kMarkupNames = {"plain.png", "<b>bold<i>.png", "a&b.png", "q\"uote.png",
                                               "x\" onerror=\"alert(1).png", "<script>.png"};

// A name as the end of a link: every byte but A-Z a-z 0-9 - . _ ~ as %XX.
std::string encoded(const std::string& name) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (const char c : name) {
    const auto b = static_cast<unsigned char>(c);
    if (std::isalnum(b) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += c;
    } else {
      out += '%';
      out += hex[b >> 4];
      out += hex[b & 0x0F];
    }
  }
  return out;
}

// The first 12 characters of an ASCII name as the text of its link.
std::string shown(const std::string& name) {
  std::string out;
  for (const char c : name.substr(0, 12)) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&#34;"; break;
      default: out += c;
    }
  }
  return out;
}

// Every file named X (or x) anywhere below the directory.
std::vector<std::string> filesNamedX(const fs::path& root) {
  std::vector<std::string> found;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.path().filename() == "X" || e.path().filename() == "x") found.push_back(e.path().string());
  return found;
}

std::set<std::string> topLevelNames(const fs::path& root) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(root)) names.insert(e.path().filename().string());
  return names;
}

class HostileFields : public ::testing::Test {
 protected:
  void SetUp() override {
    fake_ = testing_support::makeFakePrograms(dir_.path() / "programs").string();
    whole_program::seedFiles({}, fake_);
    ASSERT_TRUE(CSYS.open());
    ASSERT_TRUE(CSYS.fetch(1));
    CSY.CWORKING = kWorking + "  ";
    ASSERT_TRUE(CSYS.rewrite());
    state::reset();
    shell::setLaunchGuard([this](const shell::Command& c) {
      if (c.program == fake_) return true;
      refused_.push_back(c.text);
      return false;
    });
  }
  void TearDown() override { shell::setLaunchGuard(nullptr); }

  // Runs a procedure on `scheme` with the system file open; returns the message box's row.
  std::string run(void (*procedure)(), const SchemeRecord& scheme) {
    Program program;
    EXPECT_TRUE(CSYS.open()) << CSYS.errorText();
    CRV = scheme;
    std::string boxRow;
    program.keys().snapshot([&](const rt::ScriptTerminal& t) { boxRow = t.row(12); }).key(key::kEnter);
    program.run(procedure);
    EXPECT_EQ(scr::openScreens(), 0);
    return boxRow;
  }

  // What the fake browser received at its last start, as " [argument]..." (one per argument).
  std::string lastLaunch() const {
    std::string log = dir_.read("programs/launches.log");
    if (!log.empty() && log.back() == '\n') log.pop_back();
    const std::string line = log.substr(log.rfind('\n') == std::string::npos ? 0 : log.rfind('\n') + 1);
    return line.compare(0, fake_.size(), fake_) == 0 ? line.substr(fake_.size()) : "not the fake: " + line;
  }

  ScratchDir dir_;
  std::string fake_;
  std::vector<std::string> refused_;
};

TEST_F(HostileFields, GenerationAndLaunchesRunNothing) {
  int pages = 0, launches = 0;
  for (const std::string& payload : kPayloads) {
    SCOPED_TRACE(payload);
    // A picture directory named by the payload, holding the names with markup.
    const std::string pictures = payload + "pics";
    fs::create_directory(dir_.path() / pictures);
    for (const std::string& n : kMarkupNames) dir_.write(pictures + "/" + n, "png");

    for (bool hostileMask : {false, true}) {
      SchemeRecord s;
      clear(s);
      s.DESCRIPTION = "Hostile";
      s.SWITCH = "Create";
      s.TITLE = payload;
      s.URL = payload;
      s.PATH = pictures + "/";
      s.MASK = hostileMask ? payload : std::string("*.PNG");
      s.FILENAME = payload;
      s.ACROSS = 3;
      s.DOWN = 5;
      s.LINKS = "YES";
      fs::remove(dir_.path() / "CIN.TXT");
      const std::set<std::string> before = topLevelNames(dir_.path());

      const std::string box = run(CREATE_HTML, s);
      const std::string pageName = s.FILENAME.clip();
      const bool nameAllowed = pageName.find_first_of(" ;|>\"'") == std::string::npos;
      std::set<std::string> added;
      for (const std::string& n : topLevelNames(dir_.path()))
        if (!before.count(n)) added.insert(n);
      added.erase("CIN.TXT");
      if (!nameAllowed) {
        EXPECT_NE(box.find("Trouble CREATING HTML file"), std::string::npos) << box;
        EXPECT_TRUE(added.empty()) << *added.begin();
      } else if (hostileMask) {
        EXPECT_NE(box.find("Trouble OPENING Temp file"), std::string::npos) << box;  // the mask takes nothing
      } else {
        ++pages;
        EXPECT_EQ(box.find("Trouble"), std::string::npos) << box;
        ASSERT_TRUE(dir_.exists(pageName)) << "the page is written by its name, in the current directory";
        const std::string page = dir_.read(pageName);
        for (const std::string& n : kMarkupNames) {
          EXPECT_NE(page.find(encoded(n) + "\" Target="), std::string::npos) << n;
          EXPECT_NE(page.find("\" TARGET=\"NEW WINDOW\">" + shown(n)), std::string::npos) << n;
        }
        EXPECT_EQ(testing_support::joined(testing_support::html32Complaints(dir_.path() / pageName)), "");
        for (const char* raw : {"<b>bold", "<script>", "onerror=\"alert", "a&b"})
          EXPECT_EQ(page.find(raw), std::string::npos) << raw;
      }
      for (const std::string& n : added) EXPECT_EQ(n, pageName) << "only the page may be added";

      // The browser and the viewer get the page's path as their one argument, unchanged. A
      // name no page could be made under here stands for a page an earlier run left.
      const bool earlierPage = !dir_.exists(pageName);
      if (earlierPage) dir_.write(pageName, "an earlier page\r\n");
      const std::string argument = "[" + s.URL.clip() + kWorking + pageName + "]";
      for (void (*launcher)() : {RUN_BROWSER, VIEW_SOURCE}) {
        run(launcher, s);
        ++launches;
        EXPECT_EQ(lastLaunch(), " " + argument);
      }
      if (earlierPage) fs::remove(dir_.path() / pageName);
      EXPECT_EQ(filesNamedX(dir_.path()), std::vector<std::string>{});
    }
  }
  EXPECT_TRUE(refused_.empty()) << refused_.front();
  EXPECT_GE(pages, 2);
  std::cout << "hostile fields: " << kPayloads.size() << " payloads, " << pages << " pages, " << launches
            << " launches, no X\n";
}

// A page name that reaches outside the current directory is refused, and nothing is written
// there.
TEST_F(HostileFields, PageNamesWithADirectoryAreRefused) {
  fs::create_directory(dir_.path() / "sub");
  for (const std::string name : {"../OUT.HTM", "sub/IN.HTM", "..", "/tmp/ABS.HTM", "..\\UP.HTM", "sub\\..\\..\\U"}) {
    SCOPED_TRACE(name);
    SchemeRecord s;
    clear(s);
    s.SWITCH = "Create";
    s.FILENAME = name;
    s.MASK = "*.PNG";
    s.ACROSS = 2;
    s.DOWN = 2;
    std::set<std::string> before = topLevelNames(dir_.path());
    before.erase("CIN.TXT");
    const std::string box = run(CREATE_HTML, s);
    EXPECT_NE(box.find("Trouble CREATING HTML file"), std::string::npos) << box;
    std::set<std::string> after = topLevelNames(dir_.path());
    after.erase("CIN.TXT");
    EXPECT_EQ(after, before);
    EXPECT_TRUE(fs::is_empty(dir_.path() / "sub"));
    EXPECT_FALSE(fs::exists(dir_.path().parent_path() / "OUT.HTM"));
    EXPECT_FALSE(fs::exists("/tmp/ABS.HTM"));
  }
}

}  // namespace
