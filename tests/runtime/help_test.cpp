// Help topics: where the help file is found, how topics are cut out, and the shipped file.
#include "runtime/help.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/harness.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;
using testing_support::ScratchDir;

// Each test runs in a scratch directory with its own PATH and no CORVIK_HELP, put back afterwards.
class Help : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* p = std::getenv("PATH");
    savedPath_ = p ? p : "";
    if (const char* h = std::getenv("CORVIK_HELP")) savedOverride_ = h;
    unsetenv("CORVIK_HELP");
  }
  void TearDown() override {
    setenv("PATH", savedPath_.c_str(), 1);
    if (savedOverride_) setenv("CORVIK_HELP", savedOverride_->c_str(), 1);
    else unsetenv("CORVIK_HELP");
    rt::nameHelpFile("");
  }
  void setPath(const fs::path& dir) { setenv("PATH", dir.c_str(), 1); }

  ScratchDir dir_;
  std::string savedPath_;
  std::optional<std::string> savedOverride_;
};

TEST_F(Help, CurrentDirectoryComesBeforePath) {
  fs::path bin = dir_.path() / "bin";
  fs::create_directories(bin);
  dir_.write("bin/TOPICS.AST", "[C1]\nfrom PATH\n[C2]\nonly on PATH\n");
  dir_.write("TOPICS.AST", "[C1]\nfrom here\n");
  setPath("/nonexistent:" + bin.string());
  rt::nameHelpFile("TOPICS.AST");

  EXPECT_EQ(rt::helpTopic("C1"), Lines{"from here"});
  // The first file found is the help file: a topic it lacks is missing, not looked up further.
  EXPECT_EQ(rt::helpTopic("C2"), std::nullopt);

  fs::remove(dir_.path() / "TOPICS.AST");
  EXPECT_EQ(rt::helpTopic("C1"), Lines{"from PATH"});
  EXPECT_EQ(rt::helpTopic("C2"), Lines{"only on PATH"});
}

TEST_F(Help, MissingFileOrTopicGivesNothing) {
  setPath(dir_.path() / "nowhere");
  rt::nameHelpFile("NO-SUCH-HELP.AST");
  EXPECT_EQ(rt::helpTopic("C1"), std::nullopt);

  dir_.write("NO-SUCH-HELP.AST", "[C1]\ntext\n");
  EXPECT_EQ(rt::helpTopic("C9"), std::nullopt);
  EXPECT_EQ(rt::helpTopic("C"), std::nullopt);
  EXPECT_EQ(rt::helpTopic(""), std::nullopt);
}

// After the current directory and PATH come the install tree's data directory, found from the
// executable's real path, and then the executable's own directory (the build tree).
TEST_F(Help, InstallTreeThenBuildTreeAfterPath) {
  setPath("/p1::/p2");
  rt::nameHelpFile("H.AST");
  using Paths = std::vector<fs::path>;
  EXPECT_EQ(rt::helpCandidates("/opt/corvik/bin/corvik"),
            (Paths{"./H.AST", "/p1/H.AST", "./H.AST", "/p2/H.AST", "/opt/corvik/share/corvik/H.AST",
                   "/opt/corvik/bin/H.AST"}));
  EXPECT_EQ(rt::helpCandidates(""), (Paths{"./H.AST", "/p1/H.AST", "./H.AST", "/p2/H.AST"}));
}

// CORVIK_HELP names the one file used; a missing file or topic says which of the two it was,
// and a missing file names the place it was expected.
TEST_F(Help, OverrideAndWhatAFailedLookupReports) {
  setPath(dir_.path() / "nowhere");
  dir_.write("CORVIK10.AST", "[C1]\nfrom here\n");
  fs::create_directories(dir_.path() / "elsewhere");
  dir_.write("elsewhere/mine.txt", "[C1]\nfrom the override\n");
  rt::nameHelpFile("CORVIK10.AST");
  const std::string mine = (dir_.path() / "elsewhere/mine.txt").string();
  const std::string absent = (dir_.path() / "elsewhere/absent.txt").string();
  const fs::path installed =
      fs::canonical("/proc/self/exe").parent_path().parent_path() / "share/corvik/NO-SUCH.AST";
  struct Case {
    const char* name;
    const char* override;
    std::string topic;
    std::optional<Lines> lines;
    std::string missing;
  } cases[] = {
      {"CORVIK10.AST", nullptr, "C1", Lines{"from here"}, ""},
      {"CORVIK10.AST", mine.c_str(), "C1", Lines{"from the override"}, ""},
      {"CORVIK10.AST", mine.c_str(), "C7", std::nullopt, ""},
      {"CORVIK10.AST", absent.c_str(), "C1", std::nullopt, absent},  // no falling back to ./
      {"NO-SUCH.AST", nullptr, "C1", std::nullopt, installed.string()},
  };
  for (const Case& c : cases) {
    rt::nameHelpFile(c.name);
    if (c.override) setenv("CORVIK_HELP", c.override, 1);
    else unsetenv("CORVIK_HELP");
    const rt::HelpLookup found = rt::lookUpHelp(c.topic);
    EXPECT_EQ(found.lines, c.lines) << c.name << " " << (c.override ? c.override : "-") << " " << c.topic;
    EXPECT_EQ(found.missingFile, c.missing) << c.name << " " << (c.override ? c.override : "-");
  }
}

TEST_F(Help, TopicRunsToTheNextTopicLine) {
  dir_.write("H.AST",
             "preamble before any topic\r\n"
             "[C1]\r\n"
             "First line\r\n"
             "  [Esc] is not a topic line\r\n"
             "\r\n"
             "last line\r\n"
             "\r\n"
             "  [C2]  \r\n"
             "second topic\r\n"
             "[INP02]\n"
             "[C3]\n"
             "third\n");
  rt::nameHelpFile("H.AST");
  EXPECT_EQ(rt::helpTopic("C1"), (Lines{"First line", "  [Esc] is not a topic line", "", "last line"}));
  EXPECT_EQ(rt::helpTopic("c2"), Lines{"second topic"});
  EXPECT_EQ(rt::helpTopic("INP02"), Lines{});
  EXPECT_EQ(rt::helpTopic("C3"), Lines{"third"});
}

TEST_F(Help, ShippedFileHasEveryTopicTheScreensName) {
  setPath(testing_support::sourceDir() / "help");
  rt::nameHelpFile("CORVIK10.AST");
  std::vector<std::string> topics = {"C1",  "C2",     "C3",       "C4",    "C4A",   "C5",     "C6",
                                     "CFORM", "SWITCH", "LINKS", "DEFAULTS", "YESNO", "CSHOW", "CCONFIG",
                                     "ERRORS"};
  for (int n = 2; n <= 21; ++n) topics.push_back((n < 10 ? "INP0" : "INP") + std::to_string(n));
  for (const std::string& t : topics) {
    auto lines = rt::helpTopic(t);
    ASSERT_TRUE(lines.has_value()) << t;
    EXPECT_GE(lines->size(), 3u) << t;
    // The help window shows 66 columns of text.
    for (const std::string& line : *lines) EXPECT_LE(line.size(), 66u) << t << ": " << line;
  }
}

}  // namespace
