// page --all and page --dry-run through the real executable, on schemes made with `corvik add`:
// every Create scheme's page in key order past the ones that fail, and dry runs whose numbers
// are held against what the run after them did, with the folder unchanged by them.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <thread>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/app/run_corvik.h"
#include "tests/support/harness.h"

namespace {

namespace fs = std::filesystem;
using app_testing::corvik;
using app_testing::Folder;
using app_testing::Ran;

// Every file and folder under `root`: its size, its modification time and its bytes.
std::map<std::string, std::string> snapshot(const fs::path& root) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    struct stat st {};
    ::lstat(e.path().c_str(), &st);
    std::string what = std::to_string(st.st_mode) + " " + std::to_string(st.st_size) + " " +
                       std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
    if (S_ISREG(st.st_mode)) what += " " + testing_support::readFile(e.path());
    out[fs::relative(e.path(), root).string()] = what;
  }
  return out;
}

// The thumbnail files under a store, as paths relative to it.
std::set<std::string> thumbnailsIn(const fs::path& store) {
  std::set<std::string> out;
  if (!fs::exists(store)) return out;
  for (const auto& box : fs::directory_iterator(store))
    if (box.is_directory())
      for (const auto& t : fs::directory_iterator(box.path()))
        out.insert(box.path().filename().string() + "/" + t.path().filename().string());
  return out;
}

// The number before `word` in `text` ("3 made" for "made"); -1 when there is none.
int numberBefore(const std::string& text, const std::string& word) {
  const std::size_t at = text.find(" " + word);
  if (at == std::string::npos || at == 0) return -1;
  std::size_t from = at;
  while (from > 0 && text[from - 1] >= '0' && text[from - 1] <= '9') --from;
  return from == at ? -1 : std::stoi(text.substr(from, at - from));
}

class PageAll : public ::testing::Test {
 protected:
  PageAll() {
    // One small picture drawn once, copied for each name.
    const fs::path drawn = elsewhere_.path() / "drawn.png";
    EXPECT_EQ(std::system(("vips black " + drawn.string() + " 40 30").c_str()), 0);
    drawn_ = drawn;
  }

  Ran run(std::vector<std::string> args) {
    args.insert(args.begin(), {"-C", dir_.path().string()});
    return corvik(args, elsewhere_.path());
  }
  void add(const std::vector<std::string>& fields) {
    std::vector<std::string> args{"add"};
    args.insert(args.end(), fields.begin(), fields.end());
    const Ran ran = run(args);
    EXPECT_EQ(ran.status, 0) << ran.err;
  }
  void picture(const std::string& path) const {
    fs::create_directories(dir_.path() / fs::path(path).parent_path());
    fs::copy_file(drawn_, dir_.path() / path, fs::copy_options::overwrite_existing);
  }
  // Sets a picture's time just after the page's (a file's time may be of a coarse clock tick,
  // the page's own), and well before any page made after this.
  void newerThanPage(const std::string& path, const std::string& page) const {
    fs::last_write_time(dir_.path() / path,
                        fs::last_write_time(dir_.path() / page) + std::chrono::milliseconds(1));
  }

  testing_support::ScratchDir dir_;
  Folder elsewhere_;
  fs::path drawn_;
};

TEST_F(PageAll, MakesEveryCreateSchemeInKeyOrderPastOneThatFails) {
  // Added out of key order; a NoCreate scheme whose old page stays, one over a folder not there.
  add({"Zulu", "FILENAME=Z.HTM", "PATH=pics/", "MASK=*.png", "ACROSS=2", "DOWN=1", "LINKS=YES", "SWITCH=Create"});
  add({"Broken", "FILENAME=BROKEN.HTM", "PATH=gone/", "MASK=*.png", "ACROSS=2", "DOWN=1", "LINKS=YES",
       "SWITCH=Create"});
  add({"Middle", "FILENAME=M.HTM", "PATH=pics/", "MASK=*.png", "ACROSS=2", "DOWN=1", "LINKS=YES", "SWITCH=NoCreate"});
  add({"alpha", "FILENAME=A.HTM", "PATH=pics/", "MASK=*.png", "ACROSS=3", "DOWN=2", "LINKS=YES", "SWITCH=Create"});
  for (const char* name : {"P1.png", "P2.png", "P3.png", "P4.png", "P5.png"}) picture(std::string("pics/") + name);
  dir_.write("M.HTM", "old page\r\n");

  const Ran ran = run({"page", "--all"});
  EXPECT_EQ(ran.status, 1);
  EXPECT_EQ(ran.out, "A.HTM: 5 pictures\nZ.HTM: 2 of 5 pictures\n");
  EXPECT_EQ(ran.err, "corvik: \"Broken\": Cannot read folder gone/: No such file or directory\n");
  EXPECT_TRUE(dir_.exists("A.HTM"));
  EXPECT_TRUE(dir_.exists("Z.HTM"));
  EXPECT_FALSE(dir_.exists("BROKEN.HTM"));
  EXPECT_EQ(dir_.read("M.HTM"), "old page\r\n");
  // Each page is the one `page` makes of its scheme alone.
  const std::string zulu = dir_.read("Z.HTM");
  ASSERT_EQ(run({"page", "Zulu"}).status, 0);
  EXPECT_EQ(dir_.read("Z.HTM"), zulu);

  // With its folder there, every Create scheme is made: status 0, a line each. --thumbnails
  // puts each page's summary under its line.
  picture("gone/G1.png");
  const Ran all = run({"page", "--all", "--thumbnails"});
  EXPECT_EQ(all.status, 0) << all.err;
  EXPECT_EQ(all.out,
            "A.HTM: 5 pictures\n5 pictures kept as they are: no thumbnails for a box of 0 by 0\n"
            "BROKEN.HTM: 1 picture\n1 picture kept as they are: no thumbnails for a box of 0 by 0\n"
            "Z.HTM: 2 of 5 pictures\n2 pictures kept as they are: no thumbnails for a box of 0 by 0\n");
  EXPECT_EQ(all.err, "");
  EXPECT_EQ(dir_.read("M.HTM"), "old page\r\n");

  // No scheme to make is no failure.
  Folder none;
  ASSERT_EQ(corvik({"-C", none.path().string(), "add", "Off", "FILENAME=O.HTM", "LINKS=YES", "SWITCH=NoCreate"},
                   elsewhere_.path())
                .status,
            0);
  const Ran nothing = corvik({"-C", none.path().string(), "page", "--all"}, elsewhere_.path());
  EXPECT_EQ(nothing.status, 0) << nothing.err;
  EXPECT_EQ(nothing.out, "");
}

// A dry run of one scheme writes nothing and says what the run after it then does: the
// pictures added, removed and changed in the listing, the thumbnails made and removed (those
// of a scheme of another size over the same folder too, when their pictures change or go).
TEST_F(PageAll, DryRunSaysWhatTheRunAfterItDoesAndWritesNothing) {
  add({"Gallery", "FILENAME=G.HTM", "PATH=pics/", "MASK=*.png", "WIDTH=20", "HEIGHT=15", "ACROSS=4", "DOWN=5",
       "LINKS=YES", "SWITCH=Create"});
  add({"Small", "FILENAME=S.HTM", "PATH=pics/", "MASK=*.png", "WIDTH=10", "HEIGHT=10", "ACROSS=4", "DOWN=5",
       "LINKS=YES", "SWITCH=Create"});
  for (const char* name : {"P1.png", "P2.png", "P3.png", "P4.png", "P5.png"}) picture(std::string("pics/") + name);

  // Before any page: a new page, every thumbnail to make.
  const std::map<std::string, std::string> fresh = snapshot(dir_.path());
  const Ran first = run({"page", "gal", "--dry-run", "--thumbnails"});
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.out, "G.HTM: would write 5 pictures, a new page; 5 thumbnails to make, 0 to remove\n");
  EXPECT_EQ(snapshot(dir_.path()), fresh) << "a dry run made a file";

  ASSERT_EQ(run({"page", "--all", "--thumbnails"}).status, 0);
  const fs::path store = dir_.path() / "pics" / "CRVTHUMB";
  ASSERT_EQ(thumbnailsIn(store).size(), 10u);

  // Two pictures new, one gone, one changed after the page.
  fs::remove(dir_.path() / "pics/P2.png");
  picture("pics/P0.png");
  picture("pics/P6.png");
  picture("pics/P4.png");
  newerThanPage("pics/P4.png", "G.HTM");
  newerThanPage("pics/P0.png", "G.HTM");  // new, so added and not changed
  const std::string listingBefore = dir_.read("CIN.TXT");
  const std::set<std::string> thumbnailsBefore = thumbnailsIn(store);

  const std::map<std::string, std::string> before = snapshot(dir_.path());
  const Ran planned = run({"page", "Gallery", "--dry-run", "--thumbnails"});
  EXPECT_EQ(planned.status, 0) << planned.err;
  // Made: P0, P6 and P4 again; removed: P2 of both sizes, and the small P4 no longer right.
  EXPECT_EQ(planned.out,
            "G.HTM: would write 6 pictures; 2 added, 1 removed, 1 changed; 3 thumbnails to make, 3 to remove\n");
  EXPECT_EQ(planned.err, "");
  EXPECT_EQ(snapshot(dir_.path()), before) << "a dry run changed the folder";
  const Ran plain = run({"page", "Gallery", "--dry-run"});
  EXPECT_EQ(plain.out, "G.HTM: would write 6 pictures; 2 added, 1 removed, 1 changed\n");
  EXPECT_EQ(snapshot(dir_.path()), before);

  const Ran real = run({"page", "Gallery", "--thumbnails"});
  ASSERT_EQ(real.status, 0) << real.err;
  EXPECT_EQ(numberBefore(real.out, "made"), numberBefore(planned.out, "thumbnails to make")) << real.out;
  std::set<std::string> removed;
  for (const std::string& t : thumbnailsBefore)
    if (!thumbnailsIn(store).contains(t)) removed.insert(t);
  EXPECT_EQ(static_cast<int>(removed.size()), numberBefore(planned.out, "to remove"));
  EXPECT_EQ(removed, (std::set<std::string>{"20x20/P2.png.jpg", "40x30/P2.png.jpg", "20x20/P4.png.jpg"}));
  // The listing it left against the one before: the pictures added and removed.
  EXPECT_EQ(listingBefore, "P1.png\r\nP2.png\r\nP3.png\r\nP4.png\r\nP5.png\r\n");
  EXPECT_EQ(dir_.read("CIN.TXT"), "P0.png\r\nP1.png\r\nP3.png\r\nP4.png\r\nP5.png\r\nP6.png\r\n");

  // Nothing changed since: nothing to do.
  EXPECT_EQ(run({"page", "Gallery", "--dry-run", "--thumbnails"}).out,
            "G.HTM: would write 6 pictures; 0 added, 0 removed, 0 changed; 0 thumbnails to make, 0 to remove\n");
}

// A dry run of --all plans each scheme as its run would find the folder after the runs before
// it, and a scheme whose listing CIN.TXT no longer holds is compared with its own page.
TEST_F(PageAll, AllDryRunPlansEachSchemeAfterTheOnesBeforeIt) {
  // Two schemes of one size over one folder share its thumbnails; a third lists another folder.
  for (const char* name : {"P1.png", "P2.png", "P3.png", "P4.png", "P5.png"}) picture(std::string("pics/") + name);
  for (const char* name : {"Q1.png", "Q2.png", "Q3.png"}) picture(std::string("other/") + name);
  add({"Alpha", "FILENAME=A.HTM", "PATH=pics/", "MASK=*.png", "WIDTH=20", "HEIGHT=15", "ACROSS=3", "DOWN=2",
       "LINKS=YES", "SWITCH=Create"});
  add({"Beta", "FILENAME=B.HTM", "PATH=pics/", "MASK=*.png", "WIDTH=20", "HEIGHT=15", "ACROSS=2", "DOWN=2",
       "LINKS=NO", "SWITCH=Create"});
  add({"Other", "FILENAME=O.HTM", "PATH=other/", "MASK=*.png", "WIDTH=20", "HEIGHT=15", "ACROSS=2", "DOWN=1",
       "LINKS=YES", "SWITCH=Create"});
  add({"Off", "FILENAME=OFF.HTM", "PATH=pics/", "MASK=*.png", "LINKS=YES", "SWITCH=NoCreate"});

  const std::map<std::string, std::string> fresh = snapshot(dir_.path());
  const Ran planned = run({"page", "--all", "--dry-run", "--thumbnails"});
  EXPECT_EQ(planned.status, 0) << planned.err;
  EXPECT_EQ(planned.out,
            "A.HTM: would write 5 pictures, a new page; 5 thumbnails to make, 0 to remove\n"
            "B.HTM: would write 4 of 5 pictures, a new page; 0 thumbnails to make, 0 to remove\n"
            "O.HTM: would write 2 of 3 pictures, a new page; 2 thumbnails to make, 0 to remove\n");
  EXPECT_EQ(snapshot(dir_.path()), fresh) << "a dry run made a file";

  const Ran real = run({"page", "--all", "--thumbnails"});
  EXPECT_EQ(real.status, 0) << real.err;
  EXPECT_EQ(real.out,
            "A.HTM: 5 pictures\n5 thumbnails: 5 made, 0 current, 0 kept as they are\n"
            "B.HTM: 4 of 5 pictures\n4 thumbnails: 0 made, 4 current, 0 kept as they are\n"
            "O.HTM: 2 of 3 pictures\n2 thumbnails: 2 made, 0 current, 0 kept as they are\n");

  // CIN.TXT is Other's listing now. Alpha and Beta are compared with the pictures their pages
  // show; Beta's page is full, so its line says so.
  fs::remove(dir_.path() / "pics/P2.png");
  picture("pics/P9.png");
  const std::map<std::string, std::string> before = snapshot(dir_.path());
  const Ran after = run({"page", "--all", "--dry-run", "--thumbnails"});
  EXPECT_EQ(after.status, 0) << after.err;
  EXPECT_EQ(after.out,
            "A.HTM: would write 5 pictures; 1 added, 1 removed, 0 changed; 1 thumbnail to make, 1 to remove\n"
            "B.HTM: would write 4 of 5 pictures; on the page 1 added, 1 removed, 0 changed; 0 thumbnails to make, "
            "0 to remove\n"
            "O.HTM: would write 2 of 3 pictures; 0 added, 0 removed, 0 changed; 0 thumbnails to make, 0 to remove\n");
  EXPECT_EQ(snapshot(dir_.path()), before) << "a dry run changed the folder";
}

// Once the folders have settled the listings are read ahead of their schemes' turns; each
// scheme still lists its folder as the schemes before it left it (the one over the working
// folder sees the page made just before it) and its page is the one it makes alone.
TEST_F(PageAll, ListingsReadAheadAreWhatEachSchemeFindsInItsTurn) {
  for (const char* name : {"P1.png", "P2.png", "P3.png"}) picture(std::string("pics/") + name);
  add({"Alpha", "FILENAME=A.HTM", "PATH=pics/", "MASK=*.png", "WIDTH=20", "HEIGHT=15", "ACROSS=3", "DOWN=2",
       "LINKS=YES", "SWITCH=Create"});
  add({"Pages", "FILENAME=P.HTM", "PATH=", "MASK=*.HTM", "WIDTH=20", "HEIGHT=15", "ACROSS=3", "DOWN=2", "LINKS=YES",
       "SWITCH=Create"});
  add({"Zulu", "FILENAME=Z.HTM", "PATH=pics/", "MASK=P?.*", "WIDTH=20", "HEIGHT=15", "ACROSS=2", "DOWN=1",
       "LINKS=YES", "SWITCH=Create"});
  // Every page, once the folders have settled: what it prints.
  const auto settledRun = [&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    const Ran ran = run({"page", "--all", "--thumbnails"});
    EXPECT_EQ(ran.status, 0) << ran.err;
    return ran.out;
  };

  EXPECT_EQ(settledRun(),
            "A.HTM: 3 pictures\n3 thumbnails: 3 made, 0 current, 0 kept as they are\n"
            "P.HTM: 1 picture\n1 thumbnail: 0 made, 0 current, 1 kept as they are\n"
            "Z.HTM: 2 of 3 pictures\n2 thumbnails: 0 made, 2 current, 0 kept as they are\n");
  EXPECT_EQ(dir_.read("CIN.TXT"), "P1.png\r\nP2.png\r\nP3.png\r\n");
  EXPECT_EQ(settledRun(),
            "A.HTM: 3 pictures\n3 thumbnails: 0 made, 3 current, 0 kept as they are\n"
            "P.HTM: 3 pictures\n3 thumbnails: 0 made, 0 current, 3 kept as they are\n"
            "Z.HTM: 2 of 3 pictures\n2 thumbnails: 0 made, 2 current, 0 kept as they are\n");
  std::map<std::string, std::string> pages;
  for (const char* page : {"A.HTM", "P.HTM", "Z.HTM"}) pages[page] = dir_.read(page);
  for (const char* scheme : {"Alpha", "Pages", "Zulu"}) ASSERT_EQ(run({"page", scheme, "--thumbnails"}).status, 0);
  for (const auto& [page, text] : pages) EXPECT_EQ(dir_.read(page), text) << page;
}

TEST_F(PageAll, DryRunFailsWhereTheRunWouldAndStillWritesNothing) {
  add({"Off", "FILENAME=OFF.HTM", "PATH=pics/", "MASK=*.png", "LINKS=YES", "SWITCH=NoCreate"});
  add({"Empty", "FILENAME=E.HTM", "PATH=pics/", "MASK=*.gif", "LINKS=YES", "SWITCH=Create"});
  add({"Fine", "FILENAME=F.HTM", "PATH=pics/", "MASK=*.png", "WIDTH=20", "HEIGHT=15", "ACROSS=2", "DOWN=1", "LINKS=YES",
       "SWITCH=Create"});
  picture("pics/P1.png");
  fs::create_directory(dir_.path() / "pics" / "elsewhere");
  fs::create_directory_symlink("elsewhere", dir_.path() / "pics" / "CRVTHUMB");  // the run refuses a linked store
  const std::map<std::string, std::string> before = snapshot(dir_.path());
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out, err;
  } cases[] = {
      {{"page", "Off", "--dry-run"}, 1, "", "corvik: \"Off\": Create Not Allowed\n"},
      {{"page", "Empty", "--dry-run"}, 1, "",
       "corvik: \"Empty\": E.HTM: Trouble OPENING Temp file (no picture matches pics/*.gif)\n"},
      {{"page", "--all", "--dry-run"}, 1, "F.HTM: would write 1 picture, a new page\n",
       "corvik: \"Empty\": E.HTM: Trouble OPENING Temp file (no picture matches pics/*.gif)\n"},
      {{"page", "Fine", "--dry-run", "--thumbnails"}, 1, "",
       "corvik: \"Fine\": F.HTM: Trouble MAKING Thumbnails (pics/CRVTHUMB is a link; no thumbnails made)\n"},
  };
  for (const Case& c : cases) {
    const Ran ran = run(c.args);
    EXPECT_EQ(ran.status, c.status) << c.args[1];
    EXPECT_EQ(ran.out, c.out) << c.args[1];
    EXPECT_EQ(ran.err, c.err) << c.args[1];
  }
  EXPECT_EQ(snapshot(dir_.path()), before);
  // The runs themselves fail in the same words.
  EXPECT_EQ(run({"page", "Empty"}).err, cases[1].err);
  EXPECT_EQ(run({"page", "Fine", "--thumbnails"}).err, cases[3].err);
}

}  // namespace
