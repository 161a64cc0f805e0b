// Replacing a file whole: the new file beside the target under a name of its own, renamed over
// it on commit, removed when given up; planted names and links are never followed or removed.
#include "runtime/replace_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/posix_io.h"
#include "tests/support/harness.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ScratchDir;

std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

void put(const rt::ReplaceFile& file, const std::string& bytes) {
  ASSERT_EQ(rt::writeAll(file.fd(), bytes.data(), bytes.size()), 0);
}

// The number a replacement's temporary was given: "<name>.<pid>-<n>.new".
unsigned long numberOf(const std::string& temporary) {
  const std::size_t dash = temporary.rfind('-');
  return std::stoul(temporary.substr(dash + 1));
}

TEST(ReplaceFile, CommitPutsTheNewFileInPlaceAndNothingBeside) {
  ScratchDir dir;
  fs::create_directory("pages");
  const mode_t umask = ::umask(022);

  for (const bool targetPermissions : {false, true}) {
    SCOPED_TRACE(targetPermissions ? "the target's permissions" : "a fresh file's");
    dir.write("pages/PAGE.HTM", "old page");
    fs::permissions("pages/PAGE.HTM", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    rt::ReplaceFile file("pages/PAGE.HTM", {.mode = 0666, .targetPermissions = targetPermissions});
    ASSERT_TRUE(file.made()) << std::strerror(file.error());
    const std::string pid = std::to_string(::getpid());
    EXPECT_TRUE(file.temporary().starts_with("pages/PAGE.HTM." + pid + "-")) << file.temporary();
    EXPECT_TRUE(file.temporary().ends_with(".new")) << file.temporary();
    put(file, "new page");
    EXPECT_EQ(dir.read("pages/PAGE.HTM"), "old page") << "untouched until commit";
    EXPECT_EQ(namesIn("pages").size(), 2u);

    EXPECT_EQ(file.commit(), 0);
    EXPECT_EQ(file.folderSyncError(), 0);
    EXPECT_EQ(dir.read("pages/PAGE.HTM"), "new page");
    EXPECT_EQ(namesIn("pages"), std::vector<std::string>{"PAGE.HTM"});
    EXPECT_EQ(file.commit(), 0) << "a second commit changes nothing";
    const fs::perms expected = targetPermissions ? fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read
                                                 : fs::perms(0644);
    EXPECT_EQ(fs::status("pages/PAGE.HTM").permissions() & fs::perms::all, expected);
  }
  ::umask(umask);
}

TEST(ReplaceFile, GivenUpOrFailedLeavesTheTargetAndNoTemporary) {
  ScratchDir dir;
  dir.write("CIN.TXT", "old");
  {
    rt::ReplaceFile dropped("CIN.TXT");
    put(dropped, "new");
  }
  rt::ReplaceFile abandoned("CIN.TXT");
  put(abandoned, "new");
  abandoned.abandon();
  abandoned.abandon();
  EXPECT_EQ(abandoned.commit(), EBADF) << "nothing left to commit";
  EXPECT_EQ(dir.read("CIN.TXT"), "old");
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"CIN.TXT"});

  // A folder in the target's place is not replaced; the temporary goes.
  fs::create_directories("FOLDER/inside");
  rt::ReplaceFile overFolder("FOLDER");
  ASSERT_TRUE(overFolder.made());
  EXPECT_EQ(overFolder.commit(), EISDIR);
  EXPECT_TRUE(fs::exists("FOLDER/inside"));
  EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"CIN.TXT", "FOLDER"}));

  // No temporary where there is no folder, or where the target has no name.
  for (const auto& [target, error] : std::vector<std::pair<std::string, int>>{
           {"no/such/CIN.TXT", ENOENT}, {"CIN.TXT/x", ENOTDIR}, {"FOLDER/", EINVAL}, {"..", EINVAL}}) {
    SCOPED_TRACE(target);
    rt::ReplaceFile nowhere(target);
    EXPECT_FALSE(nowhere.made());
    EXPECT_EQ(nowhere.error(), error);
    EXPECT_EQ(nowhere.fd(), -1);
    EXPECT_EQ(nowhere.commit(), error);
  }
  EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"CIN.TXT", "FOLDER"}));
}

// Names someone else took beside the target, even links to a file of theirs, are passed over
// and left as they were.
TEST(ReplaceFile, NamesTakenBesideItArePassedOverAndLeftAlone) {
  ScratchDir dir;
  dir.write("theirs", "their file");
  std::string next;
  {
    rt::ReplaceFile probe("PAGE.HTM");
    next = probe.temporary();
  }
  const unsigned long n = numberOf(next);
  const std::string stem = next.substr(0, next.rfind('-') + 1);
  fs::create_symlink("theirs", stem + std::to_string(n + 1) + ".new");
  dir.write(stem + std::to_string(n + 2) + ".new", "planted");
  fs::create_symlink("nowhere", stem + std::to_string(n + 3) + ".new");

  rt::ReplaceFile file("PAGE.HTM");
  ASSERT_TRUE(file.made()) << std::strerror(file.error());
  EXPECT_EQ(numberOf(file.temporary()), n + 4);
  put(file, "page");
  ASSERT_EQ(file.commit(), 0);
  EXPECT_EQ(dir.read("PAGE.HTM"), "page");
  EXPECT_EQ(dir.read("theirs"), "their file");
  EXPECT_EQ(dir.read(stem + std::to_string(n + 2) + ".new"), "planted");
  EXPECT_TRUE(fs::is_symlink(stem + std::to_string(n + 1) + ".new"));
  EXPECT_TRUE(fs::is_symlink(stem + std::to_string(n + 3) + ".new"));
  EXPECT_EQ(namesIn(dir.path()).size(), 5u);
}

// A link in the target's place is itself replaced: what it pointed to stays as it was.
TEST(ReplaceFile, ALinkInTheTargetsPlaceIsReplacedNotFollowed) {
  ScratchDir dir;
  dir.write("elsewhere", "not ours");
  fs::create_symlink("elsewhere", "MANIFEST.TXT");
  rt::ReplaceFile file("MANIFEST.TXT", {.targetPermissions = true});
  put(file, "ours");
  ASSERT_EQ(file.commit(), 0);
  EXPECT_FALSE(fs::is_symlink("MANIFEST.TXT"));
  EXPECT_EQ(dir.read("MANIFEST.TXT"), "ours");
  EXPECT_EQ(dir.read("elsewhere"), "not ours");
}

// Through a folder's descriptor every step stays in that folder, wherever its name goes
// meanwhile: a link put in its old place leads nothing astray.
TEST(ReplaceFile, ThroughAFolderDescriptorEveryStepStaysInTheFolder) {
  ScratchDir dir;
  fs::create_directory("store");
  fs::create_directory("decoy");
  dir.write("store/thumb.jpg", "old");
  const rt::FileDescriptor folder(::open("store", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(folder.isOpen());

  rt::ReplaceFile file(folder.get(), "thumb.jpg");
  ASSERT_TRUE(file.made()) << std::strerror(file.error());
  EXPECT_EQ(file.temporary().find('/'), std::string::npos) << "a name in the folder: " << file.temporary();
  fs::rename("store", "moved");
  fs::create_directory_symlink("decoy", "store");
  put(file, "new");
  ASSERT_EQ(file.commit(), 0);
  EXPECT_EQ(dir.read("moved/thumb.jpg"), "new");
  EXPECT_EQ(namesIn("moved"), std::vector<std::string>{"thumb.jpg"});
  EXPECT_TRUE(namesIn("decoy").empty());

  EXPECT_EQ(rt::ReplaceFile(folder.get(), "sub/thumb.jpg").error(), EINVAL) << "only a name in the folder";
  EXPECT_EQ(rt::ReplaceFile(-1, "thumb.jpg").error(), EBADF);
}

}  // namespace
