// Help topics: where the help file is found, how topics are cut out, and the shipped file.
#include "runtime/help.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/harness.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;
using testing_support::ScratchDir;

// Each test runs in a scratch directory with its own PATH, put back afterwards.
class Help : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* p = std::getenv("PATH");
    savedPath_ = p ? p : "";
  }
  void TearDown() override {
    setenv("PATH", savedPath_.c_str(), 1);
    rt::nameHelpFile("");
  }
  void setPath(const fs::path& dir) { setenv("PATH", dir.c_str(), 1); }

  ScratchDir dir_;
  std::string savedPath_;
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
