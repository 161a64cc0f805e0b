// The built-in directory listing, run as the page generator runs it: through the command
// runner with "DIR path+mask /O /B > CIN.TXT".
#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/interpreter.h"
#include "shell/runner.h"
#include "tests/support/harness.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ScratchDir;

std::string crlf(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += n + "\r\n";
  return out;
}

std::string listing(const std::string& pathAndMask) {
  fs::remove("CIN.TXT");
  shell::runResident(shell::listingCommand(pathAndMask));
  EXPECT_TRUE(fs::exists("CIN.TXT")) << "the listing must always leave its file";
  return testing_support::readFile("CIN.TXT");
}

TEST(Listing, SortMaskHiddenAndMissingDirectories) {
  ScratchDir dir;
  fs::create_directories(dir.path() / "pics");
  for (const char* f : {"b.jpg", "A_B.JPG", "AB.JPG", "a.jpg", "A.JPG", ".hidden.jpg", "notes.txt", "README",
                        "x.gif", "ab.gif", "name with blank.jpg", "caf\xC3\xA9.jpg"})
    dir.write(std::string("pics/") + f, "");
  fs::create_directories(dir.path() / "pics/folder.jpg");
  fs::create_symlink("b.jpg", dir.path() / "pics/link.jpg");
  fs::create_symlink("folder.jpg", dir.path() / "pics/dirlink.jpg");
  fs::create_symlink("nowhere.jpg", dir.path() / "pics/dangling.jpg");
  dir.write("top.jpg", "");
  const std::string longName = std::string(200, 'L') + ".jpg";
  dir.write("pics/" + longName, "");

  struct Case {
    const char* pathAndMask;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      // a-z as A-Z, then bytes: "AB" before "A_B", "A.JPG" before "a.jpg"; folders, hidden
      // files and broken links left out, a link to a regular file listed.
      {"pics/*.JPG",
       {"A.JPG", "a.jpg", "AB.JPG", "A_B.JPG", "b.jpg", "caf\xC3\xA9.jpg", "link.jpg", longName,
        "name with blank.jpg"}},
      {"pics/?.gif", {"x.gif"}},
      {"pics/A?.*", {"ab.gif", "AB.JPG"}},
      {"pics/caf?.JPG", {"caf\xC3\xA9.jpg"}},  // '?' takes one character, not one byte
      {"pics/*.*",
       {"A.JPG", "a.jpg", "ab.gif", "AB.JPG", "A_B.JPG", "b.jpg", "caf\xC3\xA9.jpg", "link.jpg", longName,
        "name with blank.jpg", "notes.txt", "README", "x.gif"}},
      {"pics/READ*.*", {"README"}},  // ".*" also takes a name without an extension
      {"pics/*ME", {"README"}},
      {"pics\\*.GIF", {"ab.gif", "x.gif"}},  // DOS separators
      {"pics", {"A.JPG", "a.jpg", "ab.gif", "AB.JPG", "A_B.JPG", "b.jpg", "caf\xC3\xA9.jpg", "link.jpg", longName,
                "name with blank.jpg", "notes.txt", "README", "x.gif"}},
      {"*.jpg", {"top.jpg"}},  // no path: the current directory
      {"pics/*.png", {}},
      {"nothere/*.jpg", {}},
      {"pics/b.jpg", {"b.jpg"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pathAndMask);
    EXPECT_EQ(listing(c.pathAndMask), crlf(c.expected));
  }
}

// The names the listing writes are handed back as well, in the same order, with the folder it
// read and whether that was there; a failure says which folder, whole.
TEST(Listing, HandsBackTheNamesItWrites) {
  ScratchDir dir;
  fs::create_directories(dir.path() / "pics");
  for (const char* f : {"b.jpg", "A.JPG", "c d.jpg", "skip.txt"}) dir.write(std::string("pics/") + f, "");
  rt::Listing names;
  names.add("left over");
  const shell::RunResult listed = shell::runResident(shell::listingCommand("pics/*.jpg"), &names);
  EXPECT_TRUE(listed.ok()) << listed.builtInFailure;
  std::vector<std::string> handedBack;
  for (std::size_t i = 0; i < names.size(); ++i) handedBack.emplace_back(names[i]);
  EXPECT_EQ(handedBack, (std::vector<std::string>{"A.JPG", "b.jpg", "c d.jpg"}));
  EXPECT_EQ(testing_support::readFile("CIN.TXT"), crlf(handedBack));
  EXPECT_EQ(names.folder(), "pics/");
  EXPECT_FALSE(names.folderMissing());

  const shell::RunResult none = shell::runResident(shell::listingCommand("gone/*.jpg"), &names);
  EXPECT_TRUE(none.ok());
  EXPECT_TRUE(names.empty());
  EXPECT_TRUE(names.folderMissing());
  EXPECT_TRUE(none.listing.folderMissing);

  const std::string deep = std::string(60, 'd');
  dir.write(deep, "a file, not a folder");
  const shell::RunResult failed = shell::runResident(shell::listingCommand(deep + "/*.jpg"), &names);
  EXPECT_EQ(failed.listing.failed, rt::ListingResult::Failed::Folder);
  EXPECT_EQ(failed.builtInFailure, "Cannot read folder " + deep + "/: Not a directory") << "whole, not cut";
}

// Many names that share long prefixes and differ in case and punctuation, against a plain
// reference order.
TEST(Listing, OrderMatchesUpperCaseThenBytesOnManyNames) {
  ScratchDir dir;
  fs::create_directories(dir.path() / "many");
  std::mt19937 random(7);
  const std::string alphabet = "aAbB_.-0z~";
  std::vector<std::string> names;
  for (int i = 0; i < 1500; ++i) {
    std::string n = i % 3 == 0 ? "Holiday_Picture_" : "";
    const int length = 1 + static_cast<int>(random() % 14);
    for (int k = 0; k < length; ++k) n += alphabet[random() % alphabet.size()];
    n += ".jpg";
    if (n[0] == '.' || std::find(names.begin(), names.end(), n) != names.end()) continue;
    names.push_back(n);
    dir.write("many/" + n, "");
  }
  auto key = [](const std::string& s) {
    std::string k = s;
    for (char& c : k)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return std::make_pair(k, s);
  };
  std::sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) { return key(a) < key(b); });
  EXPECT_EQ(listing("many/*.*"), crlf(names));
}

// A listing that fails says which step failed and why, leaves the old listing as it was and
// leaves no file of its own behind.
TEST(Listing, FailuresLeaveTheOldListingAsItWas) {
  using Failed = rt::ListingResult::Failed;
  ScratchDir dir;
  dir.write("file.jpg", "");
  fs::create_directories(dir.path() / "FOLDER" / "inside");
  struct Case {
    const char* pathAndMask;
    const char* outFile;
    Failed failed;
    int error;
  };
  const Case cases[] = {
      {"file.jpg/*.*", "CIN.TXT", Failed::Folder, ENOTDIR},
      {"file.jpg/sub/*.JPG", "CIN.TXT", Failed::Folder, ENOTDIR},
      {"*.*", "no/such/dir/CIN.TXT", Failed::Output, ENOENT},
      {"*.*", "FOLDER", Failed::Output, EISDIR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pathAndMask) + " > " + c.outFile);
    dir.write("CIN.TXT", "old.jpg\r\n");
    const rt::ListingResult result = rt::listDirectory(c.pathAndMask, c.outFile);
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.failed, c.failed);
    EXPECT_EQ(result.error, c.error);
    EXPECT_EQ(dir.read("CIN.TXT"), "old.jpg\r\n");
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"CIN.TXT", "FOLDER", "file.jpg"}));
  }
  EXPECT_TRUE(rt::listDirectory("nothere/*.*", "CIN.TXT").ok()) << "a folder that does not exist lists nothing";
  EXPECT_EQ(dir.read("CIN.TXT"), "");
}

}  // namespace
