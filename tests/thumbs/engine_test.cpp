// The thumbnail engine through makeThumbnails, with the real worker program: what is made,
// what stays current, what is kept as it is, and the ways a run stops or fails.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <chrono>
#include <thread>
#include <system_error>
#include <utility>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "tests/support/harness.h"
#include "tests/thumbs/pictures.h"
#include "runtime/interpreter.h"
#include "runtime/worker_thread.h"
#include "thumbs/looks.h"
#include "thumbs/pool.h"
#include "thumbs/thumbnails.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ScratchDir;
using thumbs_testing::readPicture;
using thumbs::State;

// Counts the steps it is told of; says stop at `stopAt` answers (never when negative).
class CountingProgress : public thumbs::Progress {
 public:
  // The default of -1 makes step() answer true whatever it is told, so a run with a plain
  // CountingProgress goes on to its end.
  explicit CountingProgress(int stopAt = -1) : stopAt_(stopAt) {}
  // Answering false asks the run to stop. The test is on the `done` passed in, not on the number
  // of calls: with stopAt_ 3, 1 and 2 done answer true and 3 done answers false.
  bool step(int done, int total) override {
    ++steps;
    lastDone = done;
    lastTotal = total;
    return stopAt_ < 0 || done < stopAt_;
  }
  // lastDone and lastTotal stay at -1 until the first call, which sets "never told" apart from a
  // real 0.
  int steps = 0, lastDone = -1, lastTotal = -1;

 private:
  int stopAt_;
};

class Engine : public ::testing::Test {
 protected:
  // The variable names the worker program to start, and the macro gives its path at build time.
  // The last argument, 1, replaces a value inherited from the environment, which would otherwise
  // choose another worker.
  void SetUp() override { ::setenv("CORVIK_THUMBNAILER", CORVIK_THUMBNAILER_PATH, 1); }
  // Takes away whatever the test set last, the path of a fake worker included, so that it does not
  // reach the next test.
  void TearDown() override { ::unsetenv("CORVIK_THUMBNAILER"); }

  std::string at(const std::string& name) const { return (dir.path() / name).string(); }
  // `box` is the size made: twice the box a page shows it in.
  thumbs::Outcome run(const std::vector<std::string>& pictures, thumbs::Box box = {160, 120}) {
    CountingProgress progress;
    return thumbs::makeThumbnails(dir.path().string(), pictures, {box}, progress);
  }
  // The names in the store (or one of its folders), the lock file left out.
  std::vector<std::string> folderNames(const std::string& inside = "") const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path() / "CRVTHUMB" / inside))
      if (entry.path().filename() != "LOCK") names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::map<std::string, State> states(const thumbs::Outcome& outcome) const {
    std::map<std::string, State> byName;
    for (const auto& t : outcome.thumbnails()) byName[t.picture] = t.state;
    return byName;
  }
  void plainPictures(int count) {
    for (int i = 0; i < count; ++i) {
      const std::string name = "p" + std::to_string(i) + ".jpg";
      thumbs_testing::savePlain(at(name), 320, 240);
      names.push_back(name);
    }
  }

  ScratchDir dir;
  std::vector<std::string> names;
};

TEST_F(Engine, SizesAreTwiceTheBoxCroppedToItsProportionsAndNeverLarger) {
  struct Case {
    const char* name;
    int width, height;
    thumbs::Box box;
    int thumbWidth, thumbHeight;
  } cases[] = {
      {"same-proportions.jpg", 800, 600, {160, 120}, 160, 120},
      {"wide.jpg", 800, 300, {160, 120}, 160, 120},
      {"tall.jpg", 300, 900, {160, 120}, 160, 120},
      {"small-wide.png", 100, 50, {160, 120}, 67, 50},  // smaller than the thumbnail: cropped, not enlarged
      {"small-tall.jpg", 40, 100, {160, 120}, 40, 30},
      {"square-box.jpg", 640, 480, {100, 100}, 100, 100},
      {"progressive.jpg[interlace]", 1200, 900, {160, 120}, 160, 120},
      {"odd-scale.jpg", 1000, 700, {160, 120}, 160, 120},  // decoded at 1/2, then resampled and cropped
      // A side of 0 has no bound: the other side alone decides, nothing is cropped.
      {"unbounded-width.jpg", 800, 300, {0, 180}, 480, 180},
      {"unbounded-height.jpg", 300, 900, {120, 0}, 120, 360},
      {"unbounded-small.jpg", 90, 60, {0, 180}, 90, 60},  // never enlarged
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    thumbs_testing::savePlain(at(c.name), c.width, c.height);
    const std::string name = std::string(c.name).substr(0, std::string(c.name).find('['));
    const thumbs::Outcome outcome = run({name}, c.box);
    ASSERT_TRUE(outcome.ok()) << outcome.failure;
    ASSERT_EQ(outcome.thumbnails().at(0).state, State::Made);
    EXPECT_EQ(outcome.thumbnails()[0].file, "CRVTHUMB/" + thumbs::boxFolder(c.box) + "/" + name + ".jpg");
    const auto read = readPicture(at(outcome.thumbnails()[0].file));
    EXPECT_EQ(read.width, c.thumbWidth);
    EXPECT_EQ(read.height, c.thumbHeight);
    // The size the page is told is the thumbnail's own.
    EXPECT_EQ(outcome.thumbnails()[0].width, c.thumbWidth);
    EXPECT_EQ(outcome.thumbnails()[0].height, c.thumbHeight);
  }
}

TEST_F(Engine, TurnedByOrientationStrippedAndPngOnlyForRealTransparency) {
  thumbs_testing::saveTurned(at("turned.jpg"), 320, 240, 6);
  thumbs_testing::saveHalfTransparent(at("clear.png"), 160, 120);
  thumbs_testing::savePlain(at("opaque.gif"), 160, 120);  // GIFs read with an alpha band
  const thumbs::Outcome outcome = run({"turned.jpg", "clear.png", "opaque.gif"}, {120, 160});
  ASSERT_TRUE(outcome.ok()) << outcome.failure;
  ASSERT_EQ(outcome.made, 3);

  // Stored left white, right black; shown a quarter turned clockwise: white on top.
  const auto turned = readPicture(at("CRVTHUMB/120x160/turned.jpg.jpg"));
  EXPECT_EQ(turned.width, 120);
  EXPECT_EQ(turned.height, 160);
  EXPECT_GT(turned.topMean, 200);
  EXPECT_LT(turned.bottomMean, 50);
  const std::string jpeg = testing_support::readFile(at("CRVTHUMB/120x160/turned.jpg.jpg"));
  EXPECT_EQ(jpeg.find("Exif"), std::string::npos);
  EXPECT_EQ(jpeg.find("http://ns.adobe.com/xap"), std::string::npos);

  EXPECT_EQ(outcome.thumbnails()[1].file, "CRVTHUMB/120x160/clear.png.png");
  const auto clear = readPicture(at("CRVTHUMB/120x160/clear.png.png"));
  EXPECT_EQ(clear.loader, "pngload");
  EXPECT_EQ(clear.bands, 4);
  EXPECT_EQ(clear.width, 90);  // 160x120 cropped to 3:4
  EXPECT_EQ(clear.height, 120);
  const std::string png = testing_support::readFile(at("CRVTHUMB/120x160/clear.png.png"));
  for (const char* chunk : {"tEXt", "zTXt", "iTXt", "eXIf", "iCCP"}) EXPECT_EQ(png.find(chunk), std::string::npos) << chunk;

  EXPECT_EQ(outcome.thumbnails()[2].file, "CRVTHUMB/120x160/opaque.gif.jpg");
  const auto opaque = readPicture(at("CRVTHUMB/120x160/opaque.gif.jpg"));
  EXPECT_EQ(opaque.loader, "jpegload");
  EXPECT_EQ(opaque.bands, 3);
}

TEST_F(Engine, EveryExifOrientationIsTurnedUpright) {
  // Stored 320x240 with the left half white; where the white half is once shown upright.
  enum Side { Left, Right, Top, Bottom };
  const std::pair<int, Side> cases[] = {{1, Left}, {2, Right}, {3, Right}, {4, Left},
                                        {5, Top},  {6, Top},   {7, Bottom}, {8, Bottom}};
  for (const auto& [orientation, white] : cases) {
    SCOPED_TRACE(orientation);
    const std::string name = "o" + std::to_string(orientation) + ".jpg";
    thumbs_testing::saveTurned(at(name), 320, 240, orientation);
    const bool turned = orientation >= 5;
    const thumbs::Outcome outcome = run({name}, turned ? thumbs::Box{120, 160} : thumbs::Box{160, 120});
    ASSERT_EQ(outcome.made, 1) << outcome.failure;
    const auto read = readPicture(at(outcome.thumbnails()[0].file));
    EXPECT_EQ(read.width, turned ? 120 : 160);
    EXPECT_EQ(read.height, turned ? 160 : 120);
    const double whiteSide[] = {read.leftMean, read.rightMean, read.topMean, read.bottomMean};
    const double blackSide[] = {read.rightMean, read.leftMean, read.bottomMean, read.topMean};
    EXPECT_GT(whiteSide[white], 200);
    EXPECT_LT(blackSide[white], 50);
  }
}

TEST_F(Engine, JpegsComeOutAsLibvipsOwnThumbnailWouldMakeThem) {
  struct Case {
    const char* name;
    int width, height, orientation;
  } cases[] = {
      {"camera.jpg", 1600, 1200, 1},    // decoded at 1/8, no crop
      {"turned.jpg", 1600, 1200, 6},    // decoded at 1/8, turned
      {"panorama.jpg", 2000, 700, 1},   // decoded at 1/2 (1/4 would still cover it), cropped
      {"portrait.jpg", 900, 1300, 8},   // turned and cropped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    thumbs_testing::saveDetailed(at(c.name), c.width, c.height, c.orientation);
    ASSERT_EQ(run({c.name}).made, 1);
    thumbs_testing::saveReference(at(c.name), 160, 120, at("reference.jpg"));
    const double difference = thumbs_testing::meanDifference(at(std::string("CRVTHUMB/160x120/") + c.name + ".jpg"), at("reference.jpg"));
    EXPECT_GE(difference, 0) << "sizes differ";
    EXPECT_LT(difference, 0.05);  // a decode at another DCT scale, or another resampling, gives 0.5 and more
  }
}

TEST_F(Engine, BrokenPicturesAreKeptAndNotTriedAgainWhatCouldNotBeOpenedIs) {
  dir.write("text.jpg", "not a picture at all\n");
  thumbs_testing::saveCutJpeg(at("cut.jpg"), 400, 300, 0.1);
  thumbs_testing::saveCutJpeg(at("cut-in-last-rows.jpg"), 400, 300, 0.98);
  thumbs_testing::savePlain(at("good.jpg"), 320, 240);
  const thumbs::Outcome first = run({"text.jpg", "cut.jpg", "cut-in-last-rows.jpg", "good.jpg", "gone-since.jpg"});
  ASSERT_TRUE(first.ok()) << first.failure;
  EXPECT_EQ(states(first), (std::map<std::string, State>{{"text.jpg", State::Kept},
                                                          {"cut.jpg", State::Kept},
                                                          {"cut-in-last-rows.jpg", State::Kept},
                                                          {"good.jpg", State::Made},
                                                          {"gone-since.jpg", State::Retry}}));
  EXPECT_TRUE(first.thumbnails()[0].file.empty());
  EXPECT_EQ(folderNames("160x120"), (std::vector<std::string>{"good.jpg.jpg"}));

  CountingProgress progress;
  const thumbs::Outcome second = thumbs::makeThumbnails(
      dir.path().string(), {"text.jpg", "cut.jpg", "cut-in-last-rows.jpg", "good.jpg"}, {{160, 120}}, progress);
  EXPECT_EQ(second.kept, 3);
  EXPECT_EQ(second.current, 1);
  EXPECT_EQ(progress.steps, 0);  // no job at all
  EXPECT_EQ(thumbs::summary(second), "4 thumbnails: 0 made, 1 current, 3 kept as they are");
}

TEST_F(Engine, ReRunsRemakeOnlyWhatChanged) {
  plainPictures(3);
  ASSERT_EQ(run(names).made, 3);

  struct stat before {};
  ASSERT_EQ(::stat(at("CRVTHUMB/MANIFEST.TXT").c_str(), &before), 0);
  const thumbs::Outcome again = run(names);
  EXPECT_EQ(again.current, 3);
  EXPECT_EQ(again.made, 0);
  EXPECT_EQ(again.thumbnails()[1].file, "CRVTHUMB/160x120/p1.jpg.jpg");
  // Nothing changed, so nothing was written: the manifest is the same file, untouched.
  struct stat after {};
  ASSERT_EQ(::stat(at("CRVTHUMB/MANIFEST.TXT").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);

  // A picture replaced by a bigger one of other proportions, one left out of the list: the
  // one left out keeps its thumbnail, for it is still in the folder.
  thumbs_testing::savePlain(at("p0.jpg"), 1000, 400);
  const thumbs::Outcome changed = run({"p0.jpg", "p1.jpg"});
  EXPECT_EQ(states(changed), (std::map<std::string, State>{{"p0.jpg", State::Made}, {"p1.jpg", State::Current}}));
  EXPECT_EQ(readPicture(at("CRVTHUMB/160x120/p0.jpg.jpg")).width, 160);
  EXPECT_EQ(folderNames("160x120"), (std::vector<std::string>{"p0.jpg.jpg", "p1.jpg.jpg", "p2.jpg.jpg"}));
}

// The listing's order (letters without regard to case) is not the manifest's (bytes): each
// picture is still matched with its own entry, and only the changed one is made again.
TEST_F(Engine, PicturesInTheListingsOrderMeetTheirOwnEntries) {
  const std::vector<std::string> listed{"a.jpg", "b.jpg", "B2.jpg", "Z.jpg", "_x.jpg"};
  for (const std::string& name : listed) thumbs_testing::savePlain(at(name), 320, 240);
  ASSERT_EQ(run(listed).made, 5);
  thumbs_testing::savePlain(at("b.jpg"), 400, 300);
  fs::remove(at("Z.jpg"));
  const thumbs::Outcome again = run({"a.jpg", "b.jpg", "B2.jpg", "_x.jpg"});
  EXPECT_EQ(states(again), (std::map<std::string, State>{{"a.jpg", State::Current},
                                                         {"b.jpg", State::Made},
                                                         {"B2.jpg", State::Current},
                                                         {"_x.jpg", State::Current}}));
  EXPECT_FALSE(fs::exists(at("CRVTHUMB/160x120/Z.jpg.jpg")));
}

// A thumbnail the manifest names but its folder lost is made again while the others stay
// current, and a folder in a thumbnail's place is not taken for it.
TEST_F(Engine, AThumbnailGoneFromItsFolderIsMadeAgain) {
  plainPictures(4);
  ASSERT_EQ(run(names).made, 4);
  fs::remove(at("CRVTHUMB/160x120/p1.jpg.jpg"));
  const thumbs::Outcome again = run({"p0.jpg", "p1.jpg"});
  EXPECT_EQ(states(again), (std::map<std::string, State>{{"p0.jpg", State::Current}, {"p1.jpg", State::Made}}));
  EXPECT_TRUE(fs::is_regular_file(at("CRVTHUMB/160x120/p1.jpg.jpg")));
  fs::remove(at("CRVTHUMB/160x120/p3.jpg.jpg"));
  fs::create_directory(at("CRVTHUMB/160x120/p3.jpg.jpg"));
  EXPECT_NE(states(run({"p3.jpg"})).at("p3.jpg"), State::Current);
}

std::string manifestOf(const ScratchDir& dir) {
  std::ifstream in(dir.path() / "CRVTHUMB/MANIFEST.TXT");
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A box folder whose last change has settled is read once more and its stamp recorded; the
// runs after it do not read it while the stamp holds. A thumbnail missing when the stamp was
// taken (of a picture that run did not list) or gone since is still made again.
TEST_F(Engine, AStampedBoxFolderStillTellsEveryThumbnailGone) {
  plainPictures(3);
  ASSERT_EQ(run(names).made, 3);
  fs::remove(at("CRVTHUMB/160x120/p1.jpg.jpg"));
  const auto settle = [] { std::this_thread::sleep_for(std::chrono::milliseconds(2100)); };
  settle();
  EXPECT_EQ(states(run({"p0.jpg"})), (std::map<std::string, State>{{"p0.jpg", State::Current}}));
  EXPECT_NE(manifestOf(dir).find("\nFOLDER 160x120 "), std::string::npos);
  EXPECT_EQ(states(run({"p1.jpg"})), (std::map<std::string, State>{{"p1.jpg", State::Made}}));

  settle();
  EXPECT_EQ(run(names).current, 3);  // stamped again
  const std::string stamped = manifestOf(dir);
  EXPECT_EQ(run(names).current, 3);
  EXPECT_EQ(manifestOf(dir), stamped);  // nothing changed: nothing written
  fs::remove(at("CRVTHUMB/160x120/p2.jpg.jpg"));
  EXPECT_EQ(states(run(names)),
            (std::map<std::string, State>{
                {"p0.jpg", State::Current}, {"p1.jpg", State::Current}, {"p2.jpg", State::Made}}));
}

// Looks started ahead of a run that then waits for another run's lock are out of date by the
// time it has the store: a picture changed meanwhile is made again.
TEST_F(Engine, LooksFromBeforeAWaitForTheStoreAreTakenAgain) {
  plainPictures(2);
  ASSERT_EQ(run(names).made, 2);
  const int held = ::open(at("CRVTHUMB/LOCK").c_str(), O_RDWR);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  const auto ahead = thumbs::FolderLooks::byMask(dir.path().string(), "*.JPG");
  ASSERT_NE(ahead->find("p0.jpg"), nullptr);  // looked at before the change
  thumbs_testing::savePlain(at("p0.jpg"), 1000, 400);
  struct LetGo : CountingProgress {
    int fd = -1;
    bool waiting(const std::string&) override {
      if (fd >= 0) ::close(std::exchange(fd, -1));  // the other run ends
      return true;
    }
  } progress;
  progress.fd = held;
  const thumbs::Outcome outcome =
      thumbs::makeThumbnails(dir.path().string(), names, {{160, 120}}, progress, ahead.get());
  EXPECT_EQ(states(outcome), (std::map<std::string, State>{{"p0.jpg", State::Made}, {"p1.jpg", State::Current}}));
}

// The manifest read ahead with the looks is taken only while the store still holds that file:
// one written by another run meanwhile is read again, so its entries are not lost when this
// run writes the manifest.
TEST_F(Engine, AManifestReadAheadIsReadAgainWhenAnotherRunReplacedIt) {
  plainPictures(2);
  ASSERT_EQ(run(names).made, 2);
  const auto ahead = thumbs::FolderLooks::byMask(dir.path().string(), "*.jpg");
  ASSERT_TRUE(ahead->read());  // the looks and the manifest are read
  ASSERT_EQ(run(names, {200, 150}).made, 2);
  thumbs_testing::savePlain(at("new.jpg"), 320, 240);
  CountingProgress progress;
  const thumbs::Outcome outcome =
      thumbs::makeThumbnails(dir.path().string(), {"p0.jpg", "p1.jpg", "new.jpg"}, {{160, 120}}, progress, ahead.get());
  EXPECT_EQ(outcome.made, 1);
  EXPECT_EQ(outcome.current, 2);
  EXPECT_EQ(run(names, {200, 150}).current, 2);
}

// Stat of a file of the store, to tell that a run left it alone.
struct Untouched {
  ino_t inode;
  std::int64_t mtime;
  bool operator==(const Untouched&) const = default;
};
Untouched statOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return {st.st_ino, st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
}

TEST_F(Engine, SchemesOverOneFolderShareTheStoreAndLeaveEachOthersThumbnails) {
  plainPictures(4);
  // "All" at 80 by 60 over every picture, "Big" at 100 by 75 over the first two, "Tall" with
  // an unbounded width; each made in turn, then each again.
  const std::vector<std::string> firstTwo{names[0], names[1]};
  ASSERT_EQ(run(names, {160, 120}).made, 4);
  ASSERT_EQ(run(firstTwo, {200, 150}).made, 2);
  ASSERT_EQ(run(names, {0, 180}).made, 4);
  const Untouched all = statOf(at("CRVTHUMB/160x120/p3.jpg.jpg"));
  const Untouched big = statOf(at("CRVTHUMB/200x150/p0.jpg.jpg"));
  const Untouched tall = statOf(at("CRVTHUMB/0x180/p2.jpg.jpg"));
  EXPECT_EQ(run(names, {160, 120}).current, 4);
  EXPECT_EQ(run(firstTwo, {200, 150}).current, 2);
  EXPECT_EQ(run(names, {0, 180}).current, 4);
  EXPECT_EQ(statOf(at("CRVTHUMB/160x120/p3.jpg.jpg")), all);
  EXPECT_EQ(statOf(at("CRVTHUMB/200x150/p0.jpg.jpg")), big);
  EXPECT_EQ(statOf(at("CRVTHUMB/0x180/p2.jpg.jpg")), tall);
  EXPECT_EQ(readPicture(at("CRVTHUMB/200x150/p1.jpg.jpg")).width, 200);
  EXPECT_EQ(readPicture(at("CRVTHUMB/0x180/p1.jpg.jpg")).width, 240);

  // A picture changed goes from every box, remade in the box of the run that lists it; one
  // removed from the folder goes from every box as soon as any run looks.
  thumbs_testing::savePlain(at(names[0]), 640, 480, 40);
  fs::remove(at(names[3]));
  EXPECT_EQ(run({names[0], names[1], names[2]}, {160, 120}).made, 1);
  EXPECT_EQ(folderNames("160x120"), (std::vector<std::string>{"p0.jpg.jpg", "p1.jpg.jpg", "p2.jpg.jpg"}));
  EXPECT_EQ(folderNames("200x150"), (std::vector<std::string>{"p1.jpg.jpg"}));
  EXPECT_EQ(folderNames("0x180"), (std::vector<std::string>{"p1.jpg.jpg", "p2.jpg.jpg"}));
  EXPECT_EQ(run(firstTwo, {200, 150}).made, 1);
}

TEST_F(Engine, ABoxOfNothingKeepsEveryPictureAndTouchesNoStore) {
  plainPictures(2);
  const thumbs::Outcome outcome = run(names, {0, 0});
  EXPECT_TRUE(outcome.ok()) << outcome.failure;
  EXPECT_EQ(outcome.kept, 2);
  EXPECT_EQ(thumbs::summary(outcome), "2 pictures kept as they are: no thumbnails for a box of 0 by 0");
  EXPECT_FALSE(fs::exists(dir.path() / "CRVTHUMB"));
}

TEST_F(Engine, TwoBoxesInOneRun) {
  plainPictures(2);
  CountingProgress progress;
  const thumbs::Outcome outcome =
      thumbs::makeThumbnails(dir.path().string(), names, {{80, 60}, {160, 120}}, progress);
  ASSERT_TRUE(outcome.ok()) << outcome.failure;
  EXPECT_EQ(outcome.made, 4);
  EXPECT_EQ(progress.lastTotal, 4);
  EXPECT_EQ(outcome.byBox[0][1].file, "CRVTHUMB/80x60/p1.jpg.jpg");
  EXPECT_EQ(outcome.byBox[1][1].file, "CRVTHUMB/160x120/p1.jpg.jpg");
  EXPECT_EQ(outcome.byBox[0][1].width, 80);
  EXPECT_EQ(outcome.byBox[1][1].width, 160);
}

TEST_F(Engine, ADamagedOrMissingManifestMakesEveryThumbnailAgain) {
  plainPictures(2);
  ASSERT_EQ(run(names).made, 2);
  const std::string manifest = at("CRVTHUMB/MANIFEST.TXT");
  const std::string whole = testing_support::readFile(manifest);
  // Damage of three kinds: the last ten bytes gone, everything from END on gone, and one letter
  // changed, so that p1.jpg reads q1.jpg in a line that still looks well formed. Each round
  // overwrites the manifest that the round before had written anew.
  for (const std::string& damaged : {whole.substr(0, whole.size() - 10), whole.substr(0, whole.rfind("END")),
                                     std::string(whole).replace(whole.find("p1.jpg"), 1, "q")}) {
    std::ofstream(manifest, std::ios::binary | std::ios::trunc) << damaged;
    // Both thumbnails still lie in the folder and fit their pictures, but without a manifest that
    // can be read they are not taken as current.
    EXPECT_EQ(run(names).made, 2);
  }
  fs::remove(manifest);
  EXPECT_EQ(run(names).made, 2);
  EXPECT_EQ(run(names).current, 2);
}

TEST_F(Engine, OnlyFilesTheManifestNamesAndStaleTemporariesAreRemoved) {
  plainPictures(1);
  ASSERT_TRUE(run(names).ok());
  dir.write("CRVTHUMB/160x120/stale.jpg.jpg", "x");  // no manifest names it: not ours to remove
  dir.write("CRVTHUMB/160x120/.crvtmp-123-4", "half");
  dir.write("CRVTHUMB/.crvtmp-123-5", "half");
  dir.write("CRVTHUMB/notes.txt", "someone's");
  // Of a temporary's name but not a file: neither a folder nor a link is ours to remove.
  fs::create_directories(dir.path() / "CRVTHUMB/.crvtmp-123-6");
  fs::create_symlink("notes.txt", dir.path() / "CRVTHUMB/.crvtmp-123-7");
  EXPECT_EQ(run(names).current, 1);
  EXPECT_EQ(folderNames(), (std::vector<std::string>{".crvtmp-123-6", ".crvtmp-123-7", "160x120", "MANIFEST.TXT", "notes.txt"}));
  EXPECT_EQ(folderNames("160x120"), (std::vector<std::string>{"p0.jpg.jpg", "stale.jpg.jpg"}));
}

TEST_F(Engine, TheThumbnailsOfAnOlderStoreGoOnceItsManifestIsRead) {
  plainPictures(2);
  const std::string older = "CORVIK THUMBNAILS 1\n1 2 80 60 j p0.jpg\n1 2 80 60 k p1.jpg\n";
  // The older manifest's own trailer: FNV-1a of all before it.
  std::uint64_t hash = 14695981039346656037ull;
  for (const unsigned char c : older) hash = (hash ^ c) * 1099511628211ull;
  char trailer[64];
  std::snprintf(trailer, sizeof trailer, "END 2 %016llx\n", static_cast<unsigned long long>(hash));
  fs::create_directories(dir.path() / "CRVTHUMB");
  dir.write("CRVTHUMB/MANIFEST.TXT", older + trailer);
  dir.write("CRVTHUMB/p0.jpg.jpg", "an older thumbnail");
  dir.write("CRVTHUMB/p9.jpg.jpg", "named by no manifest");
  EXPECT_EQ(run(names).made, 2);
  EXPECT_EQ(folderNames(), (std::vector<std::string>{"160x120", "MANIFEST.TXT", "p9.jpg.jpg"}));
}

TEST_F(Engine, StoppedHalfWayKeepsWhatWasMade) {
  plainPictures(12);
  CountingProgress stopper(3);
  const thumbs::Outcome stopped = thumbs::makeThumbnails(dir.path().string(), names, {{160, 120}}, stopper);
  EXPECT_TRUE(stopped.stopped);
  EXPECT_TRUE(stopped.failure.empty());
  EXPECT_FALSE(stopped.ok());
  EXPECT_EQ(stopped.made, 3);
  EXPECT_EQ(stopper.lastTotal, 12);
  for (const std::string& name : folderNames("160x120")) EXPECT_NE(name.rfind(".crvtmp-", 0), 0u) << name;

  const thumbs::Outcome rest = run(names);
  EXPECT_EQ(rest.current, 3);
  EXPECT_EQ(rest.made, 9);
}

TEST_F(Engine, WorkersThatCannotStartOrEndOnAPictureAreNamedAndTheirPicturesTriedAgain) {
  plainPictures(2);
  ::setenv("CORVIK_THUMBNAILER", at("no-such-worker").c_str(), 1);
  thumbs::Outcome outcome = run(names);
  EXPECT_EQ(outcome.failure, "Cannot start the thumbnailer " + at("no-such-worker") + ": No such file or directory");

  dir.write("exits", "#!/bin/sh\necho 'cannot load a library' >&2\nexit 3\n");
  ::chmod(at("exits").c_str(), 0755);
  ::setenv("CORVIK_THUMBNAILER", at("exits").c_str(), 1);
  outcome = run(names);
  EXPECT_EQ(outcome.failure, "The thumbnailer " + at("exits") + " did not start (exit status 3: cannot load a library)");
  EXPECT_EQ(outcome.made, 0);

  // One in a folder that others may write to is never started.
  fs::create_directories(dir.path() / "open");
  fs::permissions(dir.path() / "open", fs::perms::all);
  dir.write("open/worker", "#!/bin/sh\necho ready\ntouch started\n");
  ::chmod(at("open/worker").c_str(), 0755);
  ::setenv("CORVIK_THUMBNAILER", at("open/worker").c_str(), 1);
  outcome = run(names);
  EXPECT_EQ(outcome.failure, "Not run: " + at("open/worker") + " can be changed by another user");
  EXPECT_FALSE(dir.exists("started"));

  // One that says it is ready and is killed on its first job: each picture is to be tried
  // again, none fails the run, and the next run with a sound worker makes them.
  dir.write("dies", "#!/bin/sh\necho ready\nread job\nkill -9 $$\n");
  ::chmod(at("dies").c_str(), 0755);
  ::setenv("CORVIK_THUMBNAILER", at("dies").c_str(), 1);
  outcome = run(names);
  EXPECT_TRUE(outcome.ok()) << outcome.failure;
  EXPECT_EQ(outcome.retry, 2);
  EXPECT_EQ(thumbs::summary(outcome),
            "2 thumbnails: 0 made, 0 current, 0 kept as they are, 2 to retry: the thumbnailer ended on it (signal 9)");
  ::setenv("CORVIK_THUMBNAILER", CORVIK_THUMBNAILER_PATH, 1);
  EXPECT_EQ(run(names).made, 2);
}

TEST_F(Engine, NamesThatCannotHaveAThumbnailAreKeptWithoutAJob) {
  const std::string longest = std::string(248, 'n') + ".jpg";  // its thumbnail's name: 256 bytes
  const std::vector<std::string> names{longest, ".crvtmp-1.jpg", "two\nlines.jpg"};
  for (const std::string& name : names) thumbs_testing::savePlain(at(name), 64, 48);
  CountingProgress progress;
  const thumbs::Outcome outcome = thumbs::makeThumbnails(
      dir.path().string(), {longest, ".crvtmp-1.jpg", "two\nlines.jpg", "sub/x.jpg"}, {{160, 120}}, progress);
  EXPECT_TRUE(outcome.ok()) << outcome.failure;
  EXPECT_EQ(outcome.kept, 4);
  EXPECT_EQ(progress.steps, 0);
}

// A plain TEST, not one of the fixture's, so that SetUp does not set the variable this test needs
// under its own control.
TEST(WorkerLookup, TheVariableFirstThenBesideTheExecutable) {
  ::setenv("CORVIK_THUMBNAILER", "/opt/elsewhere/worker", 1);
  // The path is made up: the variable's value is expected back as given, without a look for a
  // program there.
  EXPECT_EQ(thumbs::thumbnailerPath(), "/opt/elsewhere/worker");
  ::unsetenv("CORVIK_THUMBNAILER");
  // The test program has no ../libexec/corvik beside it.
  EXPECT_EQ(thumbs::thumbnailerPath(), (fs::canonical("/proc/self/exe").parent_path() / "corvik-thumbnailer").string());
}

TEST_F(Engine, AThumbnailOrManifestThatCannotBeWrittenIsAFailure) {
  plainPictures(2);
  // Directories where the files are to go: the rename fails as on a read-only folder, even for root.
  fs::create_directories(dir.path() / "CRVTHUMB/160x120/p1.jpg.jpg/inside");
  thumbs::Outcome outcome = run(names);
  EXPECT_FALSE(outcome.ok());
  EXPECT_NE(outcome.failure.find("p1.jpg.jpg"), std::string::npos) << outcome.failure;
  fs::remove_all(dir.path() / "CRVTHUMB");

  fs::create_directories(dir.path() / "CRVTHUMB/MANIFEST.TXT/inside");
  outcome = run(names);
  EXPECT_EQ(outcome.failure.rfind("Cannot write " + at("CRVTHUMB/MANIFEST.TXT") + ": ", 0), 0u) << outcome.failure;
  fs::remove_all(dir.path() / "CRVTHUMB");

  dir.write("CRVTHUMB", "a file");
  outcome = run(names);
  EXPECT_EQ(outcome.failure, at("CRVTHUMB") + " is not a folder; no thumbnails made");
}

// Every file of a folder tree with its bytes, links as their targets.
std::map<std::string, std::string> snapshot(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = fs::relative(entry.path(), root).string();
    if (entry.is_symlink()) files[name] = "-> " + fs::read_symlink(entry.path()).string();
    else if (entry.is_regular_file()) files[name] = testing_support::readFile(entry.path());
    else files[name] = "folder";
  }
  return files;
}

TEST_F(Engine, NothingOutsideTheStoreIsTouchedWhateverLinksArePlanted) {
  plainPictures(3);
  fs::create_directories(dir.path() / "elsewhere");
  dir.write("elsewhere/keep.jpg", "someone's picture");
  dir.write("elsewhere/.crvtmp-1", "someone's file");
  dir.write("elsewhere/MANIFEST.TXT", "someone's manifest");
  const auto outside = snapshot(dir.path());

  // The store itself a link: to another folder, to the picture folder.
  for (const char* target : {"elsewhere", "."}) {
    SCOPED_TRACE(target);
    fs::create_directory_symlink(target, dir.path() / "CRVTHUMB");
    const auto before = snapshot(dir.path());
    const thumbs::Outcome outcome = run(names);
    EXPECT_EQ(outcome.failure, at("CRVTHUMB") + " is a link; no thumbnails made");
    EXPECT_EQ(snapshot(dir.path()), before);
    fs::remove(dir.path() / "CRVTHUMB");
  }

  // A link planted at each name the engine writes in a store of its own.
  struct Planted {
    const char* name;
    bool runFails;
  } planted[] = {{"CRVTHUMB/MANIFEST.TXT", false}, {"CRVTHUMB/LOCK", true}, {"CRVTHUMB/160x120", true},
                 {"CRVTHUMB/160x120/p0.jpg.jpg", false}};
  for (const Planted& p : planted) {
    SCOPED_TRACE(p.name);
    fs::remove_all(dir.path() / "CRVTHUMB");
    fs::create_directories(dir.path() / "CRVTHUMB");
    if (std::string(p.name).find("160x120/") != std::string::npos) fs::create_directories(dir.path() / "CRVTHUMB/160x120");
    fs::create_symlink(std::string(p.name) == "CRVTHUMB/160x120" ? at("elsewhere") : at("elsewhere/keep.jpg"),
                       dir.path() / p.name);
    const thumbs::Outcome outcome = run(names);
    EXPECT_EQ(outcome.ok(), !p.runFails) << outcome.failure;
    EXPECT_EQ(snapshot(dir.path() / "elsewhere"), (std::map<std::string, std::string>{
                                                      {"keep.jpg", "someone's picture"},
                                                      {".crvtmp-1", "someone's file"},
                                                      {"MANIFEST.TXT", "someone's manifest"}}));
  }
  for (const auto& [name, bytes] : outside) {
    if (name.rfind("CRVTHUMB", 0) == 0 || bytes == "folder") continue;
    EXPECT_EQ(testing_support::readFile(dir.path() / name), bytes) << name;
  }
}

// A progress that counts the waits another run caused.
class WaitingProgress : public CountingProgress {
 public:
  bool waiting(const std::string& notice) override {
    lastNotice = notice;
    ++waits;
    return giveUp < 0 || waits < giveUp;
  }
  std::string lastNotice;
  std::atomic<int> waits{0};
  int giveUp = -1;
};

TEST_F(Engine, OneRunAtATimeOverAStoreTheOtherWaitsOrGivesUp) {
  plainPictures(30);
  WaitingProgress first, second;
  thumbs::Outcome a, b;
  std::thread one([&] { a = thumbs::makeThumbnails(dir.path().string(), names, {{160, 120}}, first); });
  std::thread two([&] { b = thumbs::makeThumbnails(dir.path().string(), names, {{200, 150}}, second); });
  one.join();
  two.join();
  ASSERT_TRUE(a.ok()) << a.failure;
  ASSERT_TRUE(b.ok()) << b.failure;
  EXPECT_EQ(a.made + b.made, 60);
  EXPECT_GT(first.waits + second.waits, 0);  // one of them waited for the other
  const std::string waited = first.waits > 0 ? first.lastNotice : second.lastNotice;
  EXPECT_EQ(waited, "Waiting for another run on " + dir.path().string() + "...");
  EXPECT_EQ(run(names, {160, 120}).current, 30);
  EXPECT_EQ(run(names, {200, 150}).current, 30);

  // Held by someone else for good: the run gives up after a few waits, touching nothing.
  const int held = ::open(at("CRVTHUMB/LOCK").c_str(), O_RDWR);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  WaitingProgress patient;
  patient.giveUp = 3;
  const thumbs::Outcome given = thumbs::makeThumbnails(dir.path().string(), names, {{100, 75}}, patient);
  ::close(held);
  EXPECT_TRUE(given.stopped);
  EXPECT_FALSE(fs::exists(dir.path() / "CRVTHUMB/100x75"));
}

TEST_F(Engine, PruneRemovesBoxesNoSchemeTakesAndThumbnailsOfPicturesGone) {
  plainPictures(3);
  ASSERT_EQ(run(names, {160, 120}).made, 3);
  ASSERT_EQ(run(names, {200, 150}).made, 3);
  fs::remove(at(names[2]));
  dir.write("CRVTHUMB/200x150/someone's.jpg", "not ours");
  const auto before = snapshot(dir.path() / "CRVTHUMB");

  CountingProgress progress;
  const thumbs::Pruned dry = thumbs::pruneStore(dir.path().string(), {{160, 120}}, true, progress);
  EXPECT_TRUE(dry.failure.empty()) << dry.failure;
  EXPECT_EQ(dry.boxes, 1);
  EXPECT_EQ(dry.thumbnails, 4);  // the three of 200x150, the gone one of 160x120
  EXPECT_GT(dry.bytes, 0);
  EXPECT_EQ(snapshot(dir.path() / "CRVTHUMB"), before);

  const thumbs::Pruned real = thumbs::pruneStore(dir.path().string(), {{160, 120}}, false, progress);
  EXPECT_EQ(real.boxes, dry.boxes);
  EXPECT_EQ(real.thumbnails, dry.thumbnails);
  EXPECT_EQ(real.bytes, dry.bytes);
  EXPECT_EQ(folderNames("160x120"), (std::vector<std::string>{"p0.jpg.jpg", "p1.jpg.jpg"}));
  EXPECT_EQ(folderNames("200x150"), (std::vector<std::string>{"someone's.jpg"}));
  EXPECT_EQ(run({names[0], names[1]}, {160, 120}).current, 2);
  EXPECT_EQ(thumbs::pruneStore(dir.path().string(), {{160, 120}}, false, progress).thumbnails, 0);
}

}  // namespace

namespace {

// A worker that answers nothing: `script` after "#!/bin/sh\n".
std::string fakeWorker(const ScratchDir& dir, const std::string& name, const std::string& script) {
  const std::string worker = (dir.path() / name).string();
  dir.write(name, "#!/bin/sh\n" + script);
  ::chmod(worker.c_str(), 0755);
  return worker;
}

TEST(Pool, AJobOverItsTimeHasItsWorkerReplacedAndIsRetried) {
  ScratchDir dir;
  const std::string worker = fakeWorker(dir, "stuck", "echo ready\nread job\nexec sleep 30\n");
  const std::vector<thumbs::Job> jobs{{"a.jpg", "160x120/a.jpg", 160, 120}, {"b.jpg", "160x120/b.jpg", 160, 120}};
  std::vector<thumbs::Answer> answers;
  int waited = 0;
  thumbs::PoolCalls calls;
  calls.answered = [&](std::size_t, const thumbs::Answer& answer) {
    answers.push_back(answer);
    return true;
  };
  calls.waiting = [&] { return ++waited < 100; };  // 20 s at the most
  calls.jobLimitMs = 300;
  const thumbs::PoolRun run = thumbs::runJobs(worker, jobs, 1, calls);
  EXPECT_TRUE(run.failure.empty()) << run.failure;
  EXPECT_FALSE(run.stopped);
  ASSERT_EQ(answers.size(), 2u);
  for (const auto& answer : answers) {
    EXPECT_EQ(answer.kind, thumbs::AnswerKind::Retry);
    EXPECT_EQ(answer.detail, "the thumbnailer took too long over it");
  }
}

TEST(Pool, AWorkerThatNeverSaysItIsReadyIsReplacedOnceThenTheRunFails) {
  ScratchDir dir;
  const std::string worker = fakeWorker(dir, "silent", "echo started >> starts\nexec sleep 30\n");
  const std::vector<thumbs::Job> jobs{{"a.jpg", "160x120/a.jpg", 160, 120}};
  thumbs::PoolCalls calls;
  calls.answered = [](std::size_t, const thumbs::Answer&) { return true; };
  calls.readyLimitMs = 300;
  const thumbs::PoolRun run = thumbs::runJobs(worker, jobs, 1, calls);
  EXPECT_EQ(run.failure, "The thumbnailer " + worker + " did not say it was ready");
  EXPECT_EQ(dir.read("starts"), "started\nstarted\n");
}

TEST(Pool, AWorkerWithNoJobLeftIsLetGoWhileOthersAreStillBusy) {
  ScratchDir dir;
  // Each answers its job; the job "slow" is answered only once another worker has ended (or
  // after 10 s, saying so).
  const std::string ended = (dir.path() / "ended").string();
  const std::string worker = fakeWorker(dir, "leaving",
                                        "echo ready\n"
                                        "while read job; do\n"
                                        "  case \"$job\" in *slow*)\n"
                                        "    i=0; while [ ! -s " + ended + " ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i+1)); done\n"
                                        "    if [ -s " + ended + " ]; then echo kept another ended first; else echo kept none ended; fi ;;\n"
                                        "  *) echo kept quick ;; esac\n"
                                        "done\n"
                                        "echo $$ >> " + ended + "\n");
  const std::vector<thumbs::Job> jobs{{"quick.jpg", "160x120/quick.jpg", 160, 120},
                                      {"slow.jpg", "160x120/slow.jpg", 160, 120}};
  std::map<std::string, std::string> answers;
  thumbs::PoolCalls calls;
  calls.answered = [&](std::size_t job, const thumbs::Answer& answer) {
    answers[jobs[job].picture] = answer.detail;
    return true;
  };
  const thumbs::PoolRun run = thumbs::runJobs(worker, jobs, 2, calls);
  EXPECT_TRUE(run.failure.empty()) << run.failure;
  EXPECT_EQ(answers["quick.jpg"], "quick");
  EXPECT_EQ(answers["slow.jpg"], "another ended first");
  const std::string endedPids = dir.read("ended");
  EXPECT_EQ(std::count(endedPids.begin(), endedPids.end(), '\n'), 2);  // and both have ended
}

TEST(Pool, EachWorkerGetsTheStoreAndItsMemoryLimit) {
  ScratchDir dir;
  // Says what it was given: its argument and what descriptor 3 is.
  const std::string worker =
      fakeWorker(dir, "telling", "echo ready\nread job\necho \"$1 $(readlink /proc/$$/fd/3)\" > told\necho kept told\n");
  fs::create_directories(dir.path() / "store");
  const int store = ::open((dir.path() / "store").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(store, 0);
  thumbs::PoolCalls calls;
  calls.answered = [](std::size_t, const thumbs::Answer&) { return true; };
  calls.storeFd = store;
  calls.memoryLimit = 123456789;
  const thumbs::PoolRun run = thumbs::runJobs(worker, {{"a.jpg", "160x120/a.jpg", 160, 120}}, 1, calls);
  ::close(store);
  EXPECT_TRUE(run.failure.empty()) << run.failure;
  EXPECT_EQ(dir.read("told"), "--memory-limit=123456789 " + (dir.path() / "store").string() + "\n");
}

// What the looks at a folder hold: a look at each name the mask takes (a link followed, as
// the listing follows it), every entry held, and nothing known of a folder not read.
TEST(FolderLooks, EachNameTheMaskTakesIsLookedAtAndEveryEntryIsHeld) {
  ScratchDir dir;
  const auto write = [&](const char* name, const char* text) { std::ofstream(dir.path() / name) << text; };
  write("a.jpg", "12345");
  write("B.JPG", "1");
  write("notes.txt", "x");
  fs::create_symlink("a.jpg", dir.path() / "link.jpg");
  fs::create_symlink("nowhere", dir.path() / "broken.jpg");
  fs::create_directory(dir.path() / "album.jpg");
  std::vector<std::string> many;
  for (int i = 0; i < 1000; ++i) many.push_back("m" + std::to_string(i) + ".jpg");
  for (const std::string& name : many) write(name.c_str(), "");

  const auto looks = thumbs::FolderLooks::byMask(dir.path().string(), "*.jpg");
  ASSERT_TRUE(looks->read());
  const auto size = [&](const char* name) { return looks->find(name) ? looks->find(name)->size : -1; };
  EXPECT_EQ(size("a.jpg"), 5);
  EXPECT_EQ(size("B.JPG"), 1);  // the mask takes letters without regard to case
  EXPECT_EQ(size("link.jpg"), 5);
  EXPECT_EQ(looks->find("notes.txt"), nullptr);
  EXPECT_TRUE(looks->held("notes.txt"));
  EXPECT_FALSE(looks->held("gone.jpg"));
  ASSERT_NE(looks->find("broken.jpg"), nullptr);
  EXPECT_EQ(looks->find("broken.jpg")->error, ENOENT);
  ASSERT_NE(looks->find("album.jpg"), nullptr);
  EXPECT_FALSE(looks->find("album.jpg")->regular);
  // Enough names for the looks to be shared among threads: each one is looked at.
  EXPECT_TRUE(std::all_of(many.begin(), many.end(), [&](const std::string& n) {
    const thumbs::Seen* seen = looks->find(n);
    return seen != nullptr && seen->regular && seen->error == 0;
  }));

  const auto named = thumbs::FolderLooks::byNames(dir.path().string(), {"a.jpg", "notes.txt", "gone.jpg"});
  EXPECT_NE(named->find("notes.txt"), nullptr);
  EXPECT_EQ(named->find("B.JPG"), nullptr);
  EXPECT_EQ(named->find("gone.jpg"), nullptr);

  const auto none = thumbs::FolderLooks::byMask((dir.path() / "missing").string(), "*");
  EXPECT_FALSE(none->read());
  EXPECT_EQ(none->find("a.jpg"), nullptr);

  // With no thread to be had, the looks are made when first asked for.
  const rt::ThreadStarter before = rt::replaceThreadStarter([](std::function<void(std::stop_token)>) -> std::jthread {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  });
  const auto inPlace = thumbs::FolderLooks::byMask(dir.path().string(), "*.jpg");
  rt::replaceThreadStarter(before);
  EXPECT_EQ(inPlace->find("m999.jpg") ? inPlace->find("m999.jpg")->size : -1, 0);
  EXPECT_EQ(inPlace->find("a.jpg") ? inPlace->find("a.jpg")->size : -1, 5);
}

// The listing the looks read ahead is the listing's own, taken only while the folder stays as
// it was when listed: not when it had changed just before (a change within the same tick
// would not show), not once it has changed since, not when the listing is of another folder.
TEST(FolderLooks, AListingReadAheadIsTakenOnlyWhileTheFolderIsAsItWasListed) {
  ScratchDir dir;
  const auto write = [&](const char* name, const char* text) { std::ofstream(dir.path() / name) << text; };
  write("a.jpg", "12345");
  write("B.JPG", "1");
  write(".hidden.jpg", "");
  write("notes.txt", "");
  fs::create_symlink("a.jpg", dir.path() / "link.jpg");
  fs::create_directories(dir.path() / "album.jpg");
  fs::create_directories(dir.path() / "sub");
  const std::string folder = dir.path().string() + "/";
  const auto namesOf = [](const rt::Listing& listing) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < listing.size(); ++i) out.emplace_back(listing[i]);
    return out;
  };

  EXPECT_EQ(thumbs::FolderLooks::byListing(folder, folder + "*.jpg")->listing(), nullptr) << "changed just now";
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));

  const auto looks = thumbs::FolderLooks::byListing(folder, folder + "*.jpg");
  const rt::Listing* ahead = looks->listing();
  ASSERT_NE(ahead, nullptr);
  rt::Listing own;
  ASSERT_TRUE(rt::listDirectory(folder + "*.jpg", "", &own).ok());
  EXPECT_EQ(namesOf(*ahead), namesOf(own));
  EXPECT_EQ(namesOf(*ahead), (std::vector<std::string>{"a.jpg", "B.JPG", "link.jpg"}));
  EXPECT_EQ(ahead->folder(), own.folder());
  ASSERT_NE(looks->find("link.jpg"), nullptr);
  EXPECT_EQ(looks->find("link.jpg")->size, 5);
  EXPECT_TRUE(looks->held(".hidden.jpg"));
  EXPECT_TRUE(looks->held("album.jpg"));
  EXPECT_FALSE(looks->held("gone.jpg"));

  // A mask naming a folder lists that folder, not the pictures' own.
  EXPECT_EQ(thumbs::FolderLooks::byListing(folder, folder + "sub")->listing(), nullptr);

  const auto before = thumbs::FolderLooks::byListing(folder, folder + "*.jpg");
  ASSERT_TRUE(before->read());
  write("c.jpg", "");
  EXPECT_EQ(before->listing(), nullptr) << "the folder changed after it was listed";
}

}  // namespace
