// The thumbnail engine through makeThumbnails, with the real worker program: what is made,
// what stays current, what is kept as it is, and the ways a run stops or fails.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/support/harness.h"
#include "tests/thumbs/pictures.h"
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

// Fixture for the tests that go through makeThumbnails. Each test has its own scratch folder,
// which is also the pictures' folder: picture names are relative to it, and the thumbnails and the
// manifest go to its CRVTHUMB subfolder.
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
  // The progress made here never asks for a stop and is dropped on return. Tests that need the
  // number of steps or an early stop call makeThumbnails themselves.
  thumbs::Outcome run(const std::vector<std::string>& pictures, thumbs::Box box = {80, 60}) {
    CountingProgress progress;
    return thumbs::makeThumbnails(dir.path().string(), pictures, box, progress);
  }
  // Lists the folder in full, dot files included, so a leftover temporary file shows up in a
  // comparison. directory_iterator throws when CRVTHUMB does not exist, so call this only after a
  // run that made it.
  std::vector<std::string> folderNames() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path() / "CRVTHUMB")) names.push_back(entry.path().filename());
    // Directory order is unspecified; sorting allows comparison with a literal list. It goes by
    // byte value, so MANIFEST.TXT comes before the lower-case names.
    std::sort(names.begin(), names.end());
    return names;
  }
  // Keyed by picture, so comparing the map leaves the order of the thumbnails unchecked. A picture
  // listed twice would show only its last state.
  std::map<std::string, State> states(const thumbs::Outcome& outcome) const {
    std::map<std::string, State> byName;
    for (const auto& t : outcome.thumbnails) byName[t.picture] = t.state;
    return byName;
  }
  // Saves p0.jpg, p1.jpg and so on, and appends them to `names` in that order. At 320x240 they
  // have the proportions of the default box and are large enough for its 160x120 thumbnail.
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

// A picture that cannot cover twice the box gets the largest crop of the box's proportions
// instead. The 100x50 one keeps its height, and its width becomes 50 x 80/60 = 66.7, rounded to
// 67. The 40x100 one keeps its width, and its height becomes 40 x 60/80 = 30.
TEST_F(Engine, SizesAreTwiceTheBoxCroppedToItsProportionsAndNeverLarger) {
  struct Case {
    const char* name;
    int width, height;
    thumbs::Box box;
    int thumbWidth, thumbHeight;
  } cases[] = {
      {"same-proportions.jpg", 800, 600, {80, 60}, 160, 120},
      {"wide.jpg", 800, 300, {80, 60}, 160, 120},
      {"tall.jpg", 300, 900, {80, 60}, 160, 120},
      {"small-wide.png", 100, 50, {80, 60}, 67, 50},  // smaller than the thumbnail: cropped, not enlarged
      {"small-tall.jpg", 40, 100, {80, 60}, 40, 30},
      {"square-box.jpg", 640, 480, {50, 50}, 100, 100},
      {"progressive.jpg[interlace]", 1200, 900, {80, 60}, 160, 120},
      {"odd-scale.jpg", 1000, 700, {80, 60}, 160, 120},  // decoded at 1/2, then resampled and cropped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    thumbs_testing::savePlain(at(c.name), c.width, c.height);
    // libvips takes save options in brackets after the file name, and they are not part of the
    // name on disk: "progressive.jpg[interlace]" is saved as progressive.jpg. Without a bracket,
    // find gives npos and substr returns the whole name.
    const std::string name = std::string(c.name).substr(0, std::string(c.name).find('['));
    const thumbs::Outcome outcome = run({name}, c.box);
    ASSERT_TRUE(outcome.ok()) << outcome.failure;
    ASSERT_EQ(outcome.thumbnails.at(0).state, State::Made);
    // The thumbnail's extension is appended to the picture's whole name and does not replace its
    // own: small-wide.png gives small-wide.png.jpg. Pictures that differ only in extension
    // therefore get separate thumbnails.
    EXPECT_EQ(outcome.thumbnails[0].file, "CRVTHUMB/" + name + ".jpg");
    const auto read = readPicture(at(outcome.thumbnails[0].file));
    EXPECT_EQ(read.width, c.thumbWidth);
    EXPECT_EQ(read.height, c.thumbHeight);
  }
}

TEST_F(Engine, TurnedByOrientationStrippedAndPngOnlyForRealTransparency) {
  thumbs_testing::saveTurned(at("turned.jpg"), 320, 240, 6);
  thumbs_testing::saveHalfTransparent(at("clear.png"), 160, 120);
  thumbs_testing::savePlain(at("opaque.gif"), 160, 120);  // GIFs read with an alpha band
  // The 60x80 box asks for 120x160. The turned picture is 240x320 once upright, so it is just
  // halved; with its orientation ignored it would be cropped instead, and white would be on the
  // left.
  const thumbs::Outcome outcome = run({"turned.jpg", "clear.png", "opaque.gif"}, {60, 80});
  ASSERT_TRUE(outcome.ok()) << outcome.failure;
  ASSERT_EQ(outcome.made, 3);

  // Stored left white, right black; shown a quarter turned clockwise: white on top.
  const auto turned = readPicture(at("CRVTHUMB/turned.jpg.jpg"));
  EXPECT_EQ(turned.width, 120);
  EXPECT_EQ(turned.height, 160);
  EXPECT_GT(turned.topMean, 200);
  EXPECT_LT(turned.bottomMean, 50);
  const std::string jpeg = testing_support::readFile(at("CRVTHUMB/turned.jpg.jpg"));
  // Stripping matters for more than size: an orientation tag left in the file would make viewers
  // turn the already upright pixels a second time. The raw bytes are searched because readPicture
  // reports no metadata.
  EXPECT_EQ(jpeg.find("Exif"), std::string::npos);
  EXPECT_EQ(jpeg.find("http://ns.adobe.com/xap"), std::string::npos);

  EXPECT_EQ(outcome.thumbnails[1].file, "CRVTHUMB/clear.png.png");
  // The picture is 120 high, less than the 160 asked for, so it keeps its height and the width
  // becomes 120 x 60/80 = 90. Four bands are the three colours and the alpha.
  const auto clear = readPicture(at("CRVTHUMB/clear.png.png"));
  EXPECT_EQ(clear.loader, "pngload");
  EXPECT_EQ(clear.bands, 4);
  EXPECT_EQ(clear.width, 90);  // 160x120 cropped to 3:4
  EXPECT_EQ(clear.height, 120);
  const std::string png = testing_support::readFile(at("CRVTHUMB/clear.png.png"));
  for (const char* chunk : {"tEXt", "zTXt", "iTXt", "eXIf", "iCCP"}) EXPECT_EQ(png.find(chunk), std::string::npos) << chunk;

  // An alpha band that is opaque everywhere counts as no transparency. Choosing PNG by the mere
  // presence of the band would fail here.
  EXPECT_EQ(outcome.thumbnails[2].file, "CRVTHUMB/opaque.gif.jpg");
  const auto opaque = readPicture(at("CRVTHUMB/opaque.gif.jpg"));
  EXPECT_EQ(opaque.loader, "jpegload");
  EXPECT_EQ(opaque.bands, 3);
}

TEST_F(Engine, EveryExifOrientationIsTurnedUpright) {
  // Stored 320x240 with the left half white; where the white half is once shown upright.
  enum Side { Left, Right, Top, Bottom };
  // Orientations 1 to 4 keep the stored axes: as it is, mirrored, turned half way round, flipped
  // top to bottom. That last flip leaves the white half on the left. 5 to 8 exchange width and
  // height, so a left half ends at the top or the bottom.
  const std::pair<int, Side> cases[] = {{1, Left}, {2, Right}, {3, Right}, {4, Left},
                                        {5, Top},  {6, Top},   {7, Bottom}, {8, Bottom}};
  for (const auto& [orientation, white] : cases) {
    SCOPED_TRACE(orientation);
    const std::string name = "o" + std::to_string(orientation) + ".jpg";
    thumbs_testing::saveTurned(at(name), 320, 240, orientation);
    const bool turned = orientation >= 5;
    // The box is turned along with the picture, so each case is a plain halving without a crop,
    // and each half keeps one colour.
    const thumbs::Outcome outcome = run({name}, turned ? thumbs::Box{60, 80} : thumbs::Box{80, 60});
    ASSERT_EQ(outcome.made, 1) << outcome.failure;
    const auto read = readPicture(at("CRVTHUMB/" + name + ".jpg"));
    EXPECT_EQ(read.width, turned ? 120 : 160);
    EXPECT_EQ(read.height, turned ? 160 : 120);
    // Side's values index both arrays, so their order must follow the enum. blackSide holds the
    // opposite half at each place: for orientation 6, Top is 2, which picks topMean here and
    // bottomMean below.
    const double whiteSide[] = {read.leftMean, read.rightMean, read.topMean, read.bottomMean};
    const double blackSide[] = {read.rightMean, read.leftMean, read.bottomMean, read.topMean};
    // A picture off by a quarter turn would have half white, half black on each side and average
    // about 127. The limits 200 and 50 tell that apart and still leave room for JPEG loss.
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
    // A flat grey picture would look the same at any scale, crop or resampling; noise over a
    // gradient makes such differences measurable.
    thumbs_testing::saveDetailed(at(c.name), c.width, c.height, c.orientation);
    ASSERT_EQ(run({c.name}).made, 1);
    // 160x120 is twice the default box of run(), so the two must change together. The reference
    // lies in the pictures' folder but is not on the list, so it gets no thumbnail.
    thumbs_testing::saveReference(at(c.name), 160, 120, at("reference.jpg"));
    const double difference = thumbs_testing::meanDifference(at(std::string("CRVTHUMB/") + c.name + ".jpg"), at("reference.jpg"));
    // meanDifference answers -1 for unequal sizes, which the upper limit alone would let through.
    EXPECT_GE(difference, 0) << "sizes differ";
    EXPECT_LT(difference, 0.05);  // a decode at another DCT scale, or another resampling, gives 0.5 and more
  }
}

TEST_F(Engine, BrokenPicturesAreKeptAndNotTriedAgain) {
  dir.write("text.jpg", "not a picture at all\n");
  thumbs_testing::saveCutJpeg(at("cut.jpg"), 400, 300, 0.1);
  // With 98% of its bytes the file has a whole header and nearly all its rows. readJpeg sees the
  // damage only through libjpeg's end-of-file warning, looked at after the last row has been read.
  thumbs_testing::saveCutJpeg(at("cut-in-last-rows.jpg"), 400, 300, 0.98);
  thumbs_testing::savePlain(at("good.jpg"), 320, 240);
  dir.write("missing-is-kept-too.jpg", "");
  fs::remove(at("missing-is-kept-too.jpg"));
  const thumbs::Outcome first =
      run({"text.jpg", "cut.jpg", "cut-in-last-rows.jpg", "good.jpg", "missing-is-kept-too.jpg"});
  ASSERT_TRUE(first.ok()) << first.failure;
  EXPECT_EQ(states(first), (std::map<std::string, State>{{"text.jpg", State::Kept},
                                                          {"cut.jpg", State::Kept},
                                                          {"cut-in-last-rows.jpg", State::Kept},
                                                          {"good.jpg", State::Made},
                                                          {"missing-is-kept-too.jpg", State::Kept}}));
  // A kept picture has no thumbnail, so its `file` is empty and must not be used as a path.
  EXPECT_TRUE(first.thumbnails[0].file.empty());
  EXPECT_EQ(folderNames(), (std::vector<std::string>{"MANIFEST.TXT", "good.jpg.jpg"}));

  CountingProgress progress;
  // The missing picture is left off this list. The broken three are known from the first run and
  // are kept without being opened by a worker again, while the good one is current.
  const thumbs::Outcome second = thumbs::makeThumbnails(
      dir.path().string(), {"text.jpg", "cut.jpg", "cut-in-last-rows.jpg", "good.jpg"}, {80, 60}, progress);
  EXPECT_EQ(second.kept, 3);
  EXPECT_EQ(second.current, 1);
  EXPECT_EQ(progress.steps, 0);  // no job at all
  EXPECT_EQ(thumbs::summary(second), "4 thumbnails: 0 made, 1 current, 3 kept as they are");
}

// The runs build on one another in the same folder, so their order matters: made, unchanged, one
// changed and one dropped, then another box.
TEST_F(Engine, ReRunsRemakeOnlyWhatChanged) {
  plainPictures(3);
  ASSERT_EQ(run(names).made, 3);

  struct stat before {};
  ASSERT_EQ(::stat(at("CRVTHUMB/MANIFEST.TXT").c_str(), &before), 0);
  const thumbs::Outcome again = run(names);
  EXPECT_EQ(again.current, 3);
  EXPECT_EQ(again.made, 0);
  EXPECT_EQ(again.thumbnails[1].file, "CRVTHUMB/p1.jpg.jpg");
  // Nothing changed, so nothing was written: the manifest is the same file, untouched.
  struct stat after {};
  ASSERT_EQ(::stat(at("CRVTHUMB/MANIFEST.TXT").c_str(), &after), 0);
  // Inode and time together catch both ways of writing: a new file renamed into place has another
  // inode, and a write in place changes the modification time.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);

  // A picture replaced by a bigger one of other proportions, one removed from the list.
  thumbs_testing::savePlain(at("p0.jpg"), 1000, 400);
  // p2.jpg is still in the folder but no longer on the list, and that is enough for its thumbnail
  // to be removed.
  const thumbs::Outcome changed = run({"p0.jpg", "p1.jpg"});
  EXPECT_EQ(states(changed), (std::map<std::string, State>{{"p0.jpg", State::Made}, {"p1.jpg", State::Current}}));
  EXPECT_EQ(readPicture(at("CRVTHUMB/p0.jpg.jpg")).width, 160);
  EXPECT_EQ(folderNames(), (std::vector<std::string>{"MANIFEST.TXT", "p0.jpg.jpg", "p1.jpg.jpg"}));

  // Another box remakes all of them at its size.
  const thumbs::Outcome bigger = run({"p0.jpg", "p1.jpg"}, {100, 100});
  // Being current depends on the box as well as on the picture: p1.jpg has not changed since the
  // first run and is made again all the same.
  EXPECT_EQ(bigger.made, 2);
  EXPECT_EQ(readPicture(at("CRVTHUMB/p1.jpg.jpg")).width, 200);
  EXPECT_EQ(readPicture(at("CRVTHUMB/p1.jpg.jpg")).height, 200);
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

TEST_F(Engine, OnlyFilesOfOursAreRemovedFromTheFolder) {
  plainPictures(1);
  ASSERT_TRUE(run(names).ok());
  dir.write("CRVTHUMB/stale.jpg.jpg", "x");
  dir.write("CRVTHUMB/.crvtmp-123-4", "half");
  dir.write("CRVTHUMB/notes.txt", "someone's");
  // Nothing has to be made here, so this also shows that a run without work clears the folder. The
  // stale thumbnail and the temporary file go; notes.txt has neither kind of name and stays.
  EXPECT_EQ(run(names).current, 1);
  EXPECT_EQ(folderNames(), (std::vector<std::string>{"MANIFEST.TXT", "notes.txt", "p0.jpg.jpg"}));
}

TEST_F(Engine, StoppedHalfWayKeepsWhatWasMade) {
  plainPictures(12);
  // Answers stop once three pictures are done, which leaves nine of the twelve for the second run.
  CountingProgress stopper(3);
  const thumbs::Outcome stopped = thumbs::makeThumbnails(dir.path().string(), names, {80, 60}, stopper);
  EXPECT_TRUE(stopped.stopped);
  // A stop is neither success nor failure: ok() is false while `failure` stays empty, so `stopped`
  // has to be looked at to tell the two apart.
  EXPECT_TRUE(stopped.failure.empty());
  EXPECT_FALSE(stopped.ok());
  EXPECT_EQ(stopped.made, 3);
  EXPECT_EQ(stopper.lastTotal, 12);
  // rfind with position 0 looks only at the start of the name and gives 0 on a match, so this
  // refuses names that begin with the temporary prefix.
  for (const std::string& name : folderNames()) EXPECT_NE(name.rfind(".crvtmp-", 0), 0u) << name;

  const thumbs::Outcome rest = run(names);
  // The three count as current only because the stopped run recorded them in the manifest before
  // it returned.
  EXPECT_EQ(rest.current, 3);
  EXPECT_EQ(rest.made, 9);
}

TEST_F(Engine, WorkersThatCannotStartOrEndOnAPictureAreNamed) {
  plainPictures(2);
  ::setenv("CORVIK_THUMBNAILER", at("no-such-worker").c_str(), 1);
  thumbs::Outcome outcome = run(names);
  EXPECT_EQ(outcome.failure, "Cannot start the thumbnailer " + at("no-such-worker") + ": No such file or directory");

  // Ending before the line "ready" fails the whole run, with the exit status in the message.
  // Ending after it, as the last script does, costs only the picture in hand.
  dir.write("exits", "#!/bin/sh\nexit 3\n");
  ::chmod(at("exits").c_str(), 0755);
  ::setenv("CORVIK_THUMBNAILER", at("exits").c_str(), 1);
  outcome = run(names);
  EXPECT_EQ(outcome.failure, "The thumbnailer " + at("exits") + " did not start (exit status 3)");
  EXPECT_EQ(outcome.made, 0);

  // One that says it is ready and dies on its first job: each picture is kept, none fails.
  dir.write("dies", "#!/bin/sh\necho ready\nread job\nexit 9\n");
  ::chmod(at("dies").c_str(), 0755);
  ::setenv("CORVIK_THUMBNAILER", at("dies").c_str(), 1);
  outcome = run(names);
  EXPECT_TRUE(outcome.ok()) << outcome.failure;
  EXPECT_EQ(outcome.kept, 2);
}

TEST_F(Engine, NamesThatCannotHaveAThumbnailAreKeptWithoutAJob) {
  // The picture's own name is 248 + 4 = 252 bytes, which the file system accepts. Appending .jpg
  // gives 256, one more than the usual limit of 255.
  const std::string longest = std::string(248, 'n') + ".jpg";  // its thumbnail's name: 256 bytes
  // A thumbnail of .crvtmp-1.jpg would begin like the temporary files that runs remove, and a line
  // break would cut a job's single line in two.
  const std::vector<std::string> names{longest, ".crvtmp-1.jpg", "two\nlines.jpg"};
  for (const std::string& name : names) thumbs_testing::savePlain(at(name), 64, 48);
  CountingProgress progress;
  // The fourth name has a folder part and is kept too. No file is made for it, and the zero steps
  // show that it was not handed out as a job.
  const thumbs::Outcome outcome = thumbs::makeThumbnails(
      dir.path().string(), {longest, ".crvtmp-1.jpg", "two\nlines.jpg", "sub/x.jpg"}, {80, 60}, progress);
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
  fs::create_directories(dir.path() / "CRVTHUMB/p1.jpg.jpg/inside");
  thumbs::Outcome outcome = run(names);
  EXPECT_FALSE(outcome.ok());
  // Only the beginning is compared, as the system's own reason follows the colon.
  EXPECT_EQ(outcome.failure.rfind("Cannot write " + at("CRVTHUMB/p1.jpg.jpg") + ": ", 0), 0u) << outcome.failure;
  fs::remove_all(dir.path() / "CRVTHUMB");

  // Now the thumbnails can be written and only the manifest cannot. The directory in its place is
  // not empty, so a rename cannot replace it.
  fs::create_directories(dir.path() / "CRVTHUMB/MANIFEST.TXT/inside");
  outcome = run(names);
  EXPECT_EQ(outcome.failure.rfind("Cannot write " + at("CRVTHUMB/MANIFEST.TXT") + ": ", 0), 0u) << outcome.failure;
  fs::remove_all(dir.path() / "CRVTHUMB");

  // A plain file takes the folder's own name, so the run fails before there is a place for any
  // thumbnail.
  dir.write("CRVTHUMB", "a file");
  outcome = run(names);
  EXPECT_EQ(outcome.failure, "Cannot make the folder " + at("CRVTHUMB") + ": a file of that name is in the way");
}

}  // namespace

namespace {

// The one worker never answers, so only the time limit can end a job. Getting two answers shows
// that another worker took over for the second job.
TEST(Pool, AJobOverItsTimeHasItsWorkerReplacedAndIsKept) {
  ScratchDir dir;
  const std::string worker = (dir.path() / "stuck").string();
  // `exec` turns the shell itself into sleep. Killing the worker then leaves no sleep child behind
  // that could hold its pipes open.
  dir.write("stuck", "#!/bin/sh\necho ready\nread job\nexec sleep 30\n");
  ::chmod(worker.c_str(), 0755);
  // The script opens neither picture nor output, so none of these files has to exist.
  const std::vector<thumbs::Job> jobs{{"a.jpg", "CRVTHUMB/a.jpg", 160, 120}, {"b.jpg", "CRVTHUMB/b.jpg", 160, 120}};
  std::vector<thumbs::Answer> answers;
  int waited = 0;
  thumbs::PoolCalls calls;
  // Answering true lets the run go on to the next job.
  calls.answered = [&](std::size_t, const thumbs::Answer& answer) {
    answers.push_back(answer);
    return true;
  };
  // Answering false gives up the wait, so a pool that did not end its stuck workers would fail the
  // test instead of hanging it.
  calls.waiting = [&] { return ++waited < 100; };  // 20 s at the most
  // Two jobs one after the other at 300 ms each take about 0.6 s, far below the script's sleep of
  // 30 s.
  calls.jobLimitMs = 300;
  const thumbs::PoolRun run = thumbs::runJobs(worker, jobs, 1, calls);
  EXPECT_TRUE(run.failure.empty()) << run.failure;
  EXPECT_FALSE(run.stopped);
  ASSERT_EQ(answers.size(), 2u);
  for (const auto& answer : answers) {
    EXPECT_EQ(answer.kind, thumbs::AnswerKind::Kept);
    EXPECT_EQ(answer.detail, "the thumbnailer took too long over it");
  }
}

}  // namespace
