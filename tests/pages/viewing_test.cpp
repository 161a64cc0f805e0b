// Launching browsers and the viewer, the browser menu and the create-and-view form.
//
// Every launch goes to copies of tests/fixtures/viewing/fake-browser, which write their
// arguments, one per line, to a file beside themselves ("<program>.args").
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/state.h"
#include "pages/procedures.h"
#include "runtime/keys.h"
#include "screen/screen.h"
#include "tests/support/harness.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Program;
using testing_support::ScratchDir;

// The line is 62 characters long, so centred on an 80-column row it has 9 blanks before it; tests
// that check its place look at offset 9 of row 13, which is screen column 10.
constexpr std::string_view kReturnLine = "On Return from Process Press Any Key To Return To Your Program";

// Only blanks are removed, so a row with nothing on it becomes the empty string. The emptiness
// test has to come first, as back() on an empty string is undefined.
std::string trimRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Screen rows first..last, trailing blanks removed, one per line.
std::string rows(const rt::ScriptTerminal& t, int first, int last) {
  // Rows count from 1 and both ends are included. A blank row still adds its newline, so rows 10
  // to 12 with nothing on them give exactly "\n\n\n", and a text that moves to another row changes
  // the result.
  std::string out;
  for (int r = first; r <= last; ++r) out += trimRight(t.row(r)) + "\n";
  return out;
}

// Looks through the whole picture, so it tells that the text is shown but not where; tests that
// care about the place read a row or compare rows() instead.
bool screenShows(const rt::ScriptTerminal& t, std::string_view text) {
  return t.picture().find(text) != std::string::npos;
}

// Base of all tests here: each starts in a fresh scratch directory with a system file that holds
// no record and with one page present. A test then fills CSY and saves it, sets the scheme in CRV,
// queues the keys and snapshots in program_.keys(), and calls program_.run(), which plays them
// back. The queue must be complete before run(), and most tests end by checking that no key is
// left and no screen is open.
class Viewing : public ::testing::Test {
 protected:
  void SetUp() override {
    // Launched programs could inherit this variable from the environment the tests were started
    // in; clearing it makes each run start alike.
    unsetenv("FAKE_BROWSER_OUT");
    ASSERT_TRUE(CSYS.create()) << CSYS.errorText();
    // The launchers look for the scheme's page under its bare file name in the scratch directory
    // and refuse with "No page yet" when it is absent, so a launch test needs this file. Its
    // content does not matter to them.
    dir_.write("GALLERY.HTM", "a page Alt-C made\r\n");
  }

  // Copies the fake browser to `relative` inside the scratch directory; returns its full path.
  std::string installFake(const std::string& relative) {
    fs::path to = dir_.path() / relative;
    // A launch is refused when others may write the program's folder, so a fake meant to run needs
    // folders that are closed to them.
    testing_support::makeClosedFolders(to.parent_path());
    fs::copy_file(testing_support::fixturesDir() / "viewing" / "fake-browser", to,
                  fs::copy_options::overwrite_existing);
    // This replaces the whole mode, whatever the fixture file had: the owner can execute the copy,
    // and neither group nor others can write it, which would make a launch refuse it.
    fs::permissions(to, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    return to.string();
  }

  // What the fake at `program` received, or nothing when it did not run.
  static std::optional<std::string> received(const std::string& program) {
    fs::path p = program + ".args";
    // The file's absence is the only sign that a program did not run. A test that launches the
    // same fake again must first delete its ".args" file, or the earlier run would be taken for
    // the new one.
    if (!fs::exists(p)) return std::nullopt;
    return testing_support::readFile(p);
  }

  // Stores CSY as it stands now, so the fields must be set before the call. Tests that save a
  // different record in each round create the file anew first, so that the launcher finds the
  // record of that round.
  void saveSystem() { ASSERT_TRUE(CSYS.add()) << CSYS.errorText(); }

  // The system record with one fake per program slot.
  void saveFourFakes() {
    CSY.CWORKING = "/srv/pages/";
    // All four fakes have the same file name but a folder each. That keeps their ".args" files
    // apart, and lets a test open one program's folder to others without touching the rest.
    CSY.CBROWSER = installFake("b1/fake-browser");
    CSY.CBROWSER2 = installFake("b2/fake-browser");
    CSY.CBROWSER3 = installFake("b3/fake-browser");
    CSY.CVIEWER = installFake("viewer/fake-browser");
    saveSystem();
    CRV.FILENAME = "GALLERY.HTM";
  }

  // Members are destroyed in reverse order, so the scratch directory, declared first, is still
  // there while program_ is torn down.
  ScratchDir dir_;
  Program program_;
};

// ---- Launchers ------------------------------------------------------------------------------

TEST_F(Viewing, EachLauncherStartsItsOwnProgramOnThePagePathAndWaitsForAKey) {
  saveFourFakes();
  // The paths are copied out here because the loop clears CSY before each launch.
  const std::vector<std::string> programs{CSY.CBROWSER.clip(), CSY.CBROWSER2.clip(),
                                          CSY.CBROWSER3.clip(), CSY.CVIEWER.clip()};
  // In the same order as the programs above: launcher i must start programs[i] and none of the
  // others.
  const std::vector<void (*)()> launchers{RUN_BROWSER, RUN_BROWSER2, RUN_BROWSER3, VIEW_SOURCE};

  for (std::size_t i = 0; i < launchers.size(); ++i) {
    SCOPED_TRACE("launcher " + std::to_string(i + 1));
    // All four files go, not just the one of this round, so that the check on the other programs
    // below speaks of this launch alone.
    for (const auto& p : programs) fs::remove(p + ".args");
    clear(CSY);  // the launcher must fetch the saved record itself
    // Set inside the snapshot and checked after the run; the expectations in the snapshot prove
    // nothing unless it was really taken.
    bool sawMessageScreen = false;
    program_.keys()
        .snapshot([&](const rt::ScriptTerminal& t) {
          sawMessageScreen = t.row(13).substr(9, kReturnLine.size()) == kReturnLine;
          // Drawn before the program started: what stayed in view while it ran.
          EXPECT_NE(t.pictureAtHandOver().find(kReturnLine), std::string::npos) << t.pictureAtHandOver();
          EXPECT_EQ(t.attr(13, 10), 0x1F);
          // The first and the last cell of the 25 by 80 screen: the message screen's colour covers
          // all of it.
          EXPECT_EQ(t.attr(1, 1), 0x1F);
          EXPECT_EQ(t.attr(25, 80), 0x1F);
          // The program has already ended when the key is asked for.
          EXPECT_EQ(received(programs[i]), "/srv/pages/GALLERY.HTM\n");
        })
        .key('x');
    EXPECT_EQ(program_.run(launchers[i]), Program::Outcome::Returned);
    EXPECT_TRUE(sawMessageScreen);
    EXPECT_EQ(program_.keys().keysLeft(), 0u);
    EXPECT_EQ(scr::openScreens(), 0);
    for (std::size_t j = 0; j < programs.size(); ++j) {
      if (j != i) {
        EXPECT_EQ(received(programs[j]), std::nullopt) << "program " << j + 1 << " ran";
      }
    }
    // RUN_COMMAND keeps the program and the page path with one blank between them, as plain text
    // without quotes.
    EXPECT_EQ(RUN_COMMAND.clip(), programs[i] + " /srv/pages/GALLERY.HTM");
  }
}

TEST_F(Viewing, PagePathIsUrlThenWorkingDirectoryThenFileNameEachClipped) {
  struct Case {
    std::string url, working, filename, expected;
  };
  const std::vector<Case> cases{
      {"", "/home/ann/pics/", "GALLERY.HTM", "/home/ann/pics/GALLERY.HTM"},
      {"file://", "/home/ann/pics/", "GALLERY.HTM", "file:///home/ann/pics/GALLERY.HTM"},
      {"http://example.org", "/pics/", "A.HTM", "http://example.org/pics/A.HTM"},
      // No working directory: started on what there is.
      {"", "", "NEW.HTM", "NEW.HTM"},
  };
  const std::string fake = installFake("fake-browser");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    fs::remove(fake + ".args");
    // A new system file each round, so that the record saved below is the one the launcher fetches
    // and not that of the case before.
    ASSERT_TRUE(CSYS.create());
    CSY.CWORKING = c.working;
    CSY.CBROWSER = fake;
    saveSystem();
    CRV.URL = c.url;
    CRV.FILENAME = c.filename;
    // The page must exist under this name in the scratch directory, whatever URL and working
    // directory say, or the launcher would answer "No page yet" instead of starting the fake.
    dir_.write(c.filename, "");
    program_.keys().key(key::kEnter);
    EXPECT_EQ(program_.run(RUN_BROWSER), Program::Outcome::Returned);
    EXPECT_EQ(received(fake), c.expected + "\n");
    EXPECT_EQ(RUN_COMMAND.clip(), fake + " " + c.expected);
  }
}

TEST_F(Viewing, LongCommandLineArrivesWholeWhileRunCommandKeepsItsFirst128) {
  const std::string prefix = dir_.path().string() + "/";
  const std::string name = "fake-browser";
  // Keeps the subtraction below from wrapping around: with prefix and name at most 67 together,
  // the folder name made of 'p' gets at least two characters.
  ASSERT_LT(prefix.size() + name.size() + 2, 70u) << "scratch directory path too long for this test";
  const std::string fake = installFake(std::string(70 - prefix.size() - name.size() - 1, 'p') + "/" + name);
  ASSERT_EQ(fake.size(), 70u);

  const std::string url = "http://pictures.example.org/" + std::string(17, 'u');
  ASSERT_EQ(url.size(), 45u);
  const std::string working = "/" + std::string(75, 'w') + "/";
  ASSERT_EQ(working.size(), 77u);

  CSY.CWORKING = working;
  CSY.CBROWSER = fake;
  saveSystem();
  CRV.URL = url;
  CRV.FILENAME = "GALLERY.HTM";
  program_.keys().key(key::kEnter);
  EXPECT_EQ(program_.run(RUN_BROWSER), Program::Outcome::Returned);

  const std::string page = url + working + "GALLERY.HTM";
  const std::string line = fake + " " + page;
  ASSERT_GT(line.size(), 160u);
  EXPECT_EQ(received(fake), page + "\n");
  // full() is compared rather than clip(), so that all 128 positions count.
  EXPECT_EQ(std::string(RUN_COMMAND.full()), line.substr(0, 128));
}

// The values hold blanks, semicolons, both kinds of quote, backquotes and command substitutions.
// Were the line handed to a shell unquoted, the path would break into pieces and the touch
// commands would run.
TEST_F(Viewing, ShellCharactersInUrlDirectoryAndNameArriveAsOneArgumentAndRunNothing) {
  const std::string fake = installFake("fake-browser");
  // Each touch names a different file, so a failure tells which field was run: pwned and pwned3
  // come from the URL, pwned2 from the working directory.
  CSY.CWORKING = "/tmp/my pics;$(touch pwned2)/";
  CSY.CBROWSER = fake;
  saveSystem();
  CRV.URL = "http://h/a b;$(touch pwned)'\"`touch pwned3`";
  CRV.FILENAME = "a b;$(x)'.ht";
  dir_.write("a b;$(x)'.ht", "");
  program_.keys().key(key::kEnter);
  EXPECT_EQ(program_.run(RUN_BROWSER), Program::Outcome::Returned);

  // The fake writes one argument per line, so a single line with the blanks still in it means the
  // path arrived as one argument.
  EXPECT_EQ(received(fake),
            "http://h/a b;$(touch pwned)'\"`touch pwned3`/tmp/my pics;$(touch pwned2)/a b;$(x)'.ht\n");
  for (const char* made : {"pwned", "pwned2", "pwned3"}) EXPECT_FALSE(dir_.exists(made)) << made;
}

TEST_F(Viewing, BlankProgramFieldShowsItsMessageAndRunsNothing) {
  struct Case {
    void (*launcher)();
    // A pointer to the member lets one test body blank a different field of the record in each
    // round.
    Str<78> SystemRecord::*field;
    std::string message;
  };
  const std::vector<Case> cases{
      {RUN_BROWSER, &SystemRecord::CBROWSER, "No Browser 1 defined"},
      {RUN_BROWSER2, &SystemRecord::CBROWSER2, "No Browser 2 defined"},
      {RUN_BROWSER3, &SystemRecord::CBROWSER3, "No Browser 3 defined"},
      {VIEW_SOURCE, &SystemRecord::CVIEWER, "No Viewer defined"},
  };
  saveFourFakes();
  // The full record is kept as a reference. Each round blanks one field of it, so the other three
  // programs are set and runnable, and a launcher that fell back on one of them would leave an
  // ".args" file.
  const SystemRecord all = CSY;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // The fetch comes first because it makes record 1 the one that rewrite() replaces. It also
    // fills CSY with what the last round stored, blank field included, which is why CSY is set
    // from the full copy right after it.
    ASSERT_TRUE(CSYS.fetch(1));
    CSY = all;
    CSY.*c.field = "      ";  // blanks only count as not set
    ASSERT_TRUE(CSYS.rewrite()) << CSYS.errorText();
    CSY = all;  // the stale buffer must not be used
    // Emptied so that the check after the run shows that this launcher built no command line, not
    // that an earlier one left none.
    RUN_COMMAND = "";

    std::string box;
    program_.keys().capture(&box).key(key::kEnter);
    EXPECT_EQ(program_.run(c.launcher), Program::Outcome::Returned);
    EXPECT_NE(box.find(c.message), std::string::npos) << box;
    EXPECT_NE(box.find("System Message"), std::string::npos);
    EXPECT_EQ(box.find(kReturnLine), std::string::npos);
    EXPECT_EQ(scr::openScreens(), 0);
    EXPECT_TRUE(RUN_COMMAND.blank());
    for (auto p : {all.CBROWSER, all.CBROWSER2, all.CBROWSER3, all.CVIEWER}) {
      EXPECT_EQ(received(p.clip()), std::nullopt) << p.clip();
    }
  }
}

// The create-and-view form on a scheme whose page was never made.
class CreateAndViewWithoutPage : public Viewing {
 protected:
  // The base SetUp writes the page, so it can only be removed after that call. The switch is set
  // to "Create" because the test's last part makes the page with Alt-C, which a "NoCreate" scheme
  // refuses.
  void SetUp() override {
    Viewing::SetUp();
    saveFourFakes();
    fs::remove(dir_.path() / "GALLERY.HTM");
    CRV.DESCRIPTION = "Harbour Walk";
    CRV.SWITCH = "Create";
  }
};

// A scheme whose page was never made: each way to a launch says so, and nothing is started.
// Once Alt-C has made the page, the same key starts the program on it.
TEST_F(CreateAndViewWithoutPage, EachLaunchSaysNoPageYetAndStartsNothing) {
  // One way to ask for a launch from the form. In the menu a digit only moves the bar, so browser
  // 3 takes '3' and then Enter, while browser 1 is under the bar from the start.
  struct Way {
    const char* name;
    std::vector<int> keys;  // on the create-and-view form
  };
  const std::vector<Way> ways{
      {"Alt-B, browser 1", {key::kAltB, key::kEnter}},
      {"Alt-B, browser 3", {key::kAltB, '3', key::kEnter}},
      {"Alt-V", {key::kAltV}},
  };
  for (const Way& w : ways) {
    SCOPED_TRACE(w.name);
    std::string box;
    for (int k : w.keys) program_.keys().key(k);
    // The box is captured and Enter closes it. After Alt-B the browser menu is still open beneath
    // it and needs an Esc of its own before the one that leaves the form, so "Alt-B, browser 3"
    // uses six keys in all.
    program_.keys().capture(&box).key(key::kEnter);
    if (w.keys.front() == key::kAltB) program_.keys().key(key::kEsc);  // the browser menu
    program_.keys().key(key::kEsc);                                    // the form
    EXPECT_EQ(program_.run(READ_FORM), Program::Outcome::Returned);
    EXPECT_NE(box.find("No page yet: press Alt-C"), std::string::npos) << box;
    EXPECT_NE(box.find("System Message"), std::string::npos);
    EXPECT_EQ(box.find(kReturnLine), std::string::npos);
    // The count runs over all rounds so far, and 0 holds because not one of them may start a
    // program.
    EXPECT_EQ(program_.term().suspends(), 0) << "the terminal was handed over";
    EXPECT_EQ(program_.keys().keysLeft(), 0u);
    for (auto p : {CSY.CBROWSER, CSY.CBROWSER2, CSY.CBROWSER3, CSY.CVIEWER})
      EXPECT_EQ(received(p.clip()), std::nullopt) << p.clip();
  }

  CRV.PATH = "";
  CRV.MASK = "*.JPG";
  dir_.write("one.jpg", "");
  // Alt-C makes the page, Alt-V then starts the viewer on it, the blank answers the key wait after
  // the viewer has ended, and Esc leaves the form.
  program_.keys().key(key::kAltC).keys({key::kAltV, ' ', key::kEsc});
  EXPECT_EQ(program_.run(READ_FORM), Program::Outcome::Returned);
  EXPECT_EQ(received(CSY.CVIEWER.clip()), "/srv/pages/GALLERY.HTM\n");
}

TEST_F(Viewing, MissingSystemRecordShowsCantGetSystemFile) {
  // CSYS.DAT exists but is empty; the buffer still holds a usable program.
  CSY.CBROWSER = CSY.CBROWSER2 = CSY.CBROWSER3 = CSY.CVIEWER = installFake("fake-browser");
  // All four fields name the same runnable fake, so if a launcher went on with the buffer after
  // the failed fetch, whichever it was, the single check after the loop would find the ".args"
  // file.
  for (auto launcher : {RUN_BROWSER, RUN_BROWSER2, RUN_BROWSER3, VIEW_SOURCE}) {
    std::string box;
    program_.keys().capture(&box).key(key::kEnter);
    EXPECT_EQ(program_.run(launcher), Program::Outcome::Returned);
    EXPECT_NE(box.find("Cant Get System File"), std::string::npos) << box;
    EXPECT_EQ(scr::openScreens(), 0);
  }
  EXPECT_EQ(received(CSY.CBROWSER.clip()), std::nullopt);
}

TEST_F(Viewing, ProgramThatCannotStartIsNamedOnTheMessageScreenBeforeTheKeyWait) {
  dir_.write("not-executable", "#!/bin/sh\n");
  // Read and write but not execute: the file is found, yet it cannot be started, which has a
  // message different from that of a missing one.
  fs::permissions(dir_.path() / "not-executable", fs::perms::owner_read | fs::perms::owner_write);
  // 13 characters and 65 more make 78. With the 19 of "Program not found: " the notice is 97 long:
  // 80 fill row 11 and 17 go on at the start of row 12.
  const std::string longMissing = "/nonexistent/" + std::string(65, 'm');  // the field's full 78
  struct Case {
    std::string program, row11, row12;
  };
  const std::string missing = (dir_.path() / "no-such-browser").string();
  const std::string plain = (dir_.path() / "not-executable").string();
  const std::string longNotice = "Program not found: " + longMissing;
  const std::vector<Case> cases{
      {missing, "", scr::centred("Program not found: " + missing, 80)},
      {plain, "", scr::centred("Program not executable: " + plain, 80)},
      // Too long for one row: it starts a row higher and still ends right above the prompt.
      {longMissing, longNotice.substr(0, 80), longNotice.substr(80)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    ASSERT_TRUE(CSYS.create());
    CSY.CBROWSER = c.program;
    saveSystem();
    CRV.FILENAME = "GALLERY.HTM";
    bool returnLine = false;
    std::string above;
    program_.keys()
        .snapshot([&](const rt::ScriptTerminal& t) {
          returnLine = t.row(13).find(kReturnLine) != std::string::npos;
          // Row 10 is read as well, to show that the notice does not start higher than expected;
          // it is the lone newline at the front of the expected text.
          above = rows(t, 10, 12);
          EXPECT_FALSE(t.handedOver());
        })
        .key(key::kEnter);
    EXPECT_EQ(program_.run(RUN_BROWSER), Program::Outcome::Returned);
    EXPECT_TRUE(returnLine);
    EXPECT_EQ(above, "\n" + trimRight(c.row11) + "\n" + trimRight(c.row12) + "\n");
    EXPECT_EQ(program_.keys().keysLeft(), 0u);
    EXPECT_EQ(scr::openScreens(), 0);
  }
}

// The notice on the two rows above the prompt, as one line.
std::string noticeAbovePrompt(const rt::ScriptTerminal& t) {
  // A notice of one row leaves row 11 blank, and the erase takes that row and the centring away. A
  // long one fills row 11 to its last column, so the two rows join with no gap. With both rows
  // blank nothing is found, and the erase empties the string.
  std::string both = t.row(11) + t.row(12);
  both.erase(0, both.find_first_not_of(' '));
  return trimRight(both);
}

// A stored program that someone else could change by the time of the launch is not started,
// whichever way it was opened to them; the message screen says so.
TEST_F(Viewing, AProgramOthersCouldChangeSinceItWasStoredIsNotRun) {
  saveFourFakes();
  // A folder everyone may write, with a runnable fake in it. No record names it: it is reached
  // only through the link that one of the cases puts in the viewer's place.
  const fs::path open = dir_.path() / "open";
  fs::create_directories(open);
  fs::copy_file(testing_support::fixturesDir() / "viewing" / "fake-browser", open / "fake-browser");
  fs::permissions(open, fs::perms::all);
  struct Case {
    void (*launcher)();
    std::string program;
    std::function<void()> openUp;
  };
  std::vector<Case> cases{
      {RUN_BROWSER, CSY.CBROWSER.clip(),
       [&] { fs::permissions(dir_.path() / "b1", fs::perms::group_write, fs::perm_options::add); }},
      {RUN_BROWSER2, CSY.CBROWSER2.clip(),
       [&] { fs::permissions(CSY.CBROWSER2.clip(), fs::perms::others_write, fs::perm_options::add); }},
      // The program is now a link into a folder anyone may write.
      {VIEW_SOURCE, CSY.CVIEWER.clip(),
       [&] {
         // The link's text is relative to the folder it stands in, so it leads from viewer/ to
         // open/. The viewer folder itself stays closed, and only a check that follows the link
         // can see that others may change the program.
         fs::remove(CSY.CVIEWER.clip());
         fs::create_symlink("../open/fake-browser", CSY.CVIEWER.clip());
       }},
  };
  // Only root can give a folder away.
  if (::geteuid() == 0)
    cases.push_back({RUN_BROWSER3, CSY.CBROWSER3.clip(), [&] {
                       // The folder's mode stays as it was; only its owner is now someone other
                       // than root, who runs the test in this case.
                       ASSERT_EQ(::chown((dir_.path() / "b3").c_str(), 54321, 54321), 0);
                     }});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    // The record was saved before this, while the program was still closed to others, so the check
    // has to be made at launch time.
    c.openUp();
    // Taken before the run and compared after it: the count must not grow, as a refused program
    // never gets the terminal.
    const int suspends = program_.term().suspends();
    std::string notice;
    bool returnLine = false;
    program_.keys()
        .snapshot([&](const rt::ScriptTerminal& t) {
          notice = noticeAbovePrompt(t);
          returnLine = t.row(13).find(kReturnLine) != std::string::npos;
        })
        .key('x');
    EXPECT_EQ(program_.run(c.launcher), Program::Outcome::Returned);
    EXPECT_EQ(notice, "Not run: " + c.program + " can be changed by another user");
    EXPECT_TRUE(returnLine);
    EXPECT_EQ(program_.keys().keysLeft(), 0u);
    EXPECT_EQ(program_.term().suspends(), suspends) << "the terminal was handed over";
    EXPECT_EQ(received(c.program), std::nullopt) << "it ran";
    EXPECT_EQ(scr::openScreens(), 0);
  }
  // The link's own name was checked in the loop; this looks beside the file it leads to, in case
  // the fake ran and wrote there.
  EXPECT_EQ(received((open / "fake-browser").string()), std::nullopt);
}

// PATH as a test sets it, put back when the test ends.
class PathVariable {
 public:
  // The old value is copied into a string at once, because the pointer getenv gives may no longer
  // be good after setenv. The destructor puts it back also when an ASSERT leaves the test early.
  explicit PathVariable(const std::string& value) {
    if (const char* old = std::getenv("PATH")) saved_ = old;
    ::setenv("PATH", value.c_str(), 1);
  }
  ~PathVariable() {
    if (saved_)
      ::setenv("PATH", saved_->c_str(), 1);
    else
      ::unsetenv("PATH");
  }

 private:
  // Empty when PATH was not set at all, which is not the same as set to ""; in that case the
  // destructor unsets it again.
  std::optional<std::string> saved_;
};

// A name without a folder is looked up in PATH as the start would, and it is the file found
// there that is checked, started and named.
TEST_F(Viewing, ABareNameIsCheckedWhereThePathFindsIt) {
  const std::string second = installFake("second/fake-browser");
  const std::string first = installFake("first/fake-browser");
  fs::create_directories(dir_.path() / "empty");
  // The search has to pass over a folder without the program and then stop at the first match,
  // although "second" holds one as well.
  const PathVariable path((dir_.path() / "empty").string() + ":" + (dir_.path() / "first").string() + ":" +
                          (dir_.path() / "second").string());
  CSY.CWORKING = "/srv/pages/";
  CSY.CBROWSER = "fake-browser";
  saveSystem();
  CRV.FILENAME = "GALLERY.HTM";
  program_.keys().key('x');
  EXPECT_EQ(program_.run(RUN_BROWSER), Program::Outcome::Returned);
  EXPECT_EQ(received(first), "/srv/pages/GALLERY.HTM\n");
  EXPECT_EQ(received(second), std::nullopt);
  // RUN_COMMAND keeps the name as it was stored; the folder found through PATH is not written into
  // it.
  EXPECT_EQ(RUN_COMMAND.clip(), "fake-browser /srv/pages/GALLERY.HTM");

  fs::remove(first + ".args");
  // Only the folder of the first match is opened. The refusal must be final: the lookup may not go
  // on to the program in "second", which would be acceptable.
  fs::permissions(dir_.path() / "first", fs::perms::group_write, fs::perm_options::add);
  std::string notice;
  program_.keys().snapshot([&](const rt::ScriptTerminal& t) { notice = noticeAbovePrompt(t); }).key('x');
  EXPECT_EQ(program_.run(RUN_BROWSER), Program::Outcome::Returned);
  EXPECT_EQ(notice, "Not run: " + first + " can be changed by another user");
  EXPECT_EQ(received(first), std::nullopt);
  EXPECT_EQ(received(second), std::nullopt) << "the next one in PATH was started instead";
}

// A program that ran and failed is answered below its own output, with the terminal still
// handed over; one that succeeded is answered on the message screen, which names nothing.
TEST_F(Viewing, HowTheProgramEndedDecidesWhereTheKeyIsAskedFor) {
  struct Case {
    std::string body;
    std::string line;  // "" for a program that succeeded
  };
  // The three ways a program can end: with status 0, with another status, and by a signal, here
  // one the script sends to itself, as $$ is its own process number. The line names the program
  // without its folder.
  const std::vector<Case> cases{
      {"exit 0", ""},
      {"exit 3", "launched ended with status 3"},
      {"kill -9 $$", "launched ended by signal 9"},
  };
  const std::string program = (dir_.path() / "bin" / "launched").string();
  fs::create_directories(dir_.path() / "bin");
  // One saved record serves all rounds, as it holds only the path; the script at that path is
  // rewritten for each case.
  CSY.CVIEWER = program;
  saveSystem();
  CRV.FILENAME = "GALLERY.HTM";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    dir_.write("bin/launched", "#!/bin/sh\n" + c.body + "\n");
    // Makes the script executable for its owner and takes all rights from everyone else, so that
    // the launch does not refuse it.
    fs::permissions(program, fs::perms::owner_all);
    bool handedOver = false;
    std::string held, above;
    program_.keys()
        .snapshot([&](const rt::ScriptTerminal& t) {
          handedOver = t.handedOver();
          held = t.handedOverText();
          above = rows(t, 10, 12);
        })
        .key('x');
    EXPECT_EQ(program_.run(VIEW_SOURCE), Program::Outcome::Returned);
    EXPECT_EQ(program_.keys().keysLeft(), 0u) << "one key answers the launch";
    // The terminal is still handed over at the key wait only when the program failed; after a
    // success the message screen has it back.
    EXPECT_EQ(handedOver, !c.line.empty());
    if (!c.line.empty()) {
      EXPECT_EQ(held, c.line + "\n" + std::string(kReturnLine));
    }
    // Blank in all three cases: the rows above the prompt are for programs that were not started,
    // not for one that ran and failed.
    EXPECT_EQ(above, "\n\n\n");
    EXPECT_EQ(scr::openScreens(), 0);
  }
}

// ---- The browser menu -----------------------------------------------------------------------

TEST_F(Viewing, BrowserMenuLooksAsLaidOut) {
  saveFourFakes();
  std::string picture;
  program_.keys().snapshot([&](const rt::ScriptTerminal& t) {
    // The menu is 13 rows high and 50 columns wide, from column 16 on, which is why each expected
    // line starts with 15 blanks. The items stand on rows 10, 12, 14 and 16.
    picture = rows(t, 6, 18);
    EXPECT_EQ(t.attr(6, 16), 0x4F);    // frame
    EXPECT_EQ(t.attr(7, 18), 0x0F);    // inside
    EXPECT_EQ(t.attr(7, 28), 0x0F);    // title
    EXPECT_EQ(t.attr(14, 35), 0x1F);   // item 3
    EXPECT_EQ(t.attr(16, 38), 0x1F);   // "Return"
    EXPECT_NE(t.attr(10, 35), 0x1F);   // item 1 under the bar
  });
  program_.keys().key(key::kEsc);
  EXPECT_EQ(program_.run(BROWSERS), Program::Outcome::Returned);
  const std::string pad(15, ' ');
  EXPECT_EQ(picture,
            pad + "┌────────────────────────────────────────────────┐\n"
            + pad + "│           Select Your Browser Please           │\n"
            + pad + "│           **************************           │\n"
            + pad + "│                                                │\n"
            + pad + "│                  1...Browser 1                 │\n"
            + pad + "│                                                │\n"
            + pad + "│                  2...Browser 2                 │\n"
            + pad + "│                                                │\n"
            + pad + "│                  3...Browser 3                 │\n"
            + pad + "│                                                │\n"
            + pad + "│                     Return                     │\n"
            + pad + "│                                                │\n"
            + pad + "└────────────────────────────────────────────────┘\n");
}

TEST_F(Viewing, BrowserMenuIsLeftByEscCtrlEscAndReturn) {
  saveFourFakes();
  // A letter, like a digit, only moves the bar, so 'r' needs Enter after it. "Return" is the
  // fourth item, three steps down from browser 1.
  const std::vector<std::pair<std::string, std::vector<int>>> ways{
      {"Esc", {key::kEsc}},
      {"Ctrl-Esc", {key::kCtrlEsc}},
      {"Return by letter", {'r', key::kEnter}},
      {"Return by Down", {key::kDown, key::kDown, key::kDown, key::kEnter}},
  };
  for (const auto& [name, keys] : ways) {
    SCOPED_TRACE(name);
    for (int k : keys) program_.keys().key(k);
    EXPECT_EQ(program_.run(BROWSERS), Program::Outcome::Returned);
    EXPECT_EQ(program_.keys().keysLeft(), 0u);
    EXPECT_EQ(scr::openScreens(), 0);
  }
  for (auto p : {CSY.CBROWSER, CSY.CBROWSER2, CSY.CBROWSER3}) EXPECT_EQ(received(p.clip()), std::nullopt);
}

TEST_F(Viewing, AfterALaunchTheMenuComesBackWithThatItemHighlighted) {
  saveFourFakes();
  // Copied out in the snapshot and compared after the run. 0x1F is the colour of an item without
  // the bar; item 1 must have exactly that, so the starting 0 would fail if the snapshot were not
  // taken.
  std::uint8_t item1 = 0, item2 = 0;
  program_.keys()
      .keys({key::kDown, key::kEnter})  // item 2
      .key(' ')                         // leaves the message screen
      .snapshot([&](const rt::ScriptTerminal& t) {
        item1 = t.attr(10, 35);
        item2 = t.attr(12, 35);
        EXPECT_TRUE(screenShows(t, "Select Your Browser Please"));
      })
      .key(key::kEsc);
  EXPECT_EQ(program_.run(BROWSERS), Program::Outcome::Returned);
  EXPECT_EQ(received(CSY.CBROWSER2.clip()), "/srv/pages/GALLERY.HTM\n");
  EXPECT_EQ(item1, 0x1F);
  EXPECT_NE(item2, 0x1F);
}

TEST_F(Viewing, TypingThreeOnlyMovesTheBarAndEnterThenLaunchesBrowserThree) {
  saveFourFakes();
  const std::string b3 = CSY.CBROWSER3.clip();
  // The snapshot stands between '3' and Enter: at that moment nothing has run yet, but the bar has
  // left item 1 for item 3.
  program_.keys()
      .key('3')
      .snapshot([&](const rt::ScriptTerminal& t) {
        EXPECT_EQ(received(b3), std::nullopt);
        EXPECT_NE(t.attr(14, 35), 0x1F);
        EXPECT_EQ(t.attr(10, 35), 0x1F);
      })
      .key(key::kEnter)
      .key(' ')
      .key(key::kEsc);
  EXPECT_EQ(program_.run(BROWSERS), Program::Outcome::Returned);
  EXPECT_EQ(received(b3), "/srv/pages/GALLERY.HTM\n");
  EXPECT_EQ(received(CSY.CBROWSER.clip()), std::nullopt);
  EXPECT_EQ(received(CSY.CBROWSER2.clip()), std::nullopt);
}

// ---- The create-and-view form ---------------------------------------------------------------

constexpr std::string_view kLongDescription = "Harbour Walk 98 - Forty Photographs of the Old Town and the Quays";
// The form shows the description from column 9 to column 73, which is 65 columns. The text has to
// fill them exactly, as the picture and the colour checks at both ends count on it.
static_assert(kLongDescription.size() == 65);

// Screen rows 6 to 20, one line each, with the values that CreateAndView::SetUp puts into the
// scheme; a change there has to be made here too. Each line ends in a frame character, so the
// trimming in rows() takes nothing from it.
const std::string kFormPicture =
    "┌──────────────────────────────────────────────────────────────────────────────┐\n"
    "│                                                                              │\n"
    "│       Description of Scheme                                                  │\n"
    "│       Harbour Walk 98 - Forty Photographs of the Old Town and the Quays      │\n"
    "│                                                                              │\n"
    "│       Filename                                                               │\n"
    "│       GALLERY.HTM                                                            │\n"
    "│                                                                              │\n"
    "│                                                                              │\n"
    "│                                                                              │\n"
    "│       Switch                                                                 │\n"
    "│       Create                                                                 │\n"
    "│                                                                              │\n"
    "│          Alt_C To Create HTML  /   Alt_B To Browse  /  Alt_V To View         │\n"
    "└──────────────────────────────────────────────────────────────────────────────┘\n";

// The form on a complete scheme: its page exists and all four programs are saved, so that each hot
// key can do its work.
class CreateAndView : public Viewing {
 protected:
  void SetUp() override {
    Viewing::SetUp();
    saveFourFakes();
    CRV.DESCRIPTION = kLongDescription;
    CRV.SWITCH = "Create";
  }
  // The form as it should be, with the cursor resting on its one-character field.
  static void expectFormResting(const rt::ScriptTerminal& t) {
    EXPECT_EQ(rows(t, 6, 20), kFormPicture);
    // The field is on a row that the picture shows as blank, so only the cursor's position tells
    // that the form is waiting there. One open screen means that no menu, box or message screen
    // was left over it.
    EXPECT_EQ(t.cursor().row, 14);
    EXPECT_EQ(t.cursor().col, 9);
    EXPECT_EQ(scr::openScreens(), 1);
  }
};

TEST_F(CreateAndView, ShowsTheSchemeInFullWithItsColours) {
  program_.keys()
      .snapshot([](const rt::ScriptTerminal& t) {
        expectFormResting(t);
        EXPECT_EQ(rows(t, 1, 5), "\n\n\n\n\n");
        EXPECT_EQ(rows(t, 21, 25), "\n\n\n\n\n");
        EXPECT_EQ(t.attr(6, 1), 0x4F);   // frame
        EXPECT_EQ(t.attr(7, 2), 0x70);   // inside
        EXPECT_EQ(t.attr(8, 9), 0x70);   // "Description of Scheme"
        EXPECT_EQ(t.attr(9, 9), 0x0F);   // description, first and 65th column
        EXPECT_EQ(t.attr(9, 73), 0x0F);
        EXPECT_EQ(t.attr(9, 74), 0x70);
        EXPECT_EQ(t.attr(17, 16), 0x0F);  // "Create" padded to 8
        EXPECT_EQ(t.attr(19, 12), 0x1F);  // Alt_C
        EXPECT_EQ(t.attr(19, 17), 0x4F);  // the red stretch starts
        EXPECT_EQ(t.attr(19, 38), 0x1F);  // Alt_B
        EXPECT_EQ(t.attr(19, 58), 0x1F);  // Alt_V
        EXPECT_EQ(t.attr(19, 70), 0x4F);  // and ends
        EXPECT_EQ(t.attr(19, 71), 0x70);
        for (int col = 2; col <= 79; ++col) EXPECT_EQ(t.attr(18, col), 0x70) << "row 13 is the inside, blank";
      })
      .key(key::kEnter);
  EXPECT_EQ(program_.run(READ_FORM), Program::Outcome::Returned);
  EXPECT_EQ(ACTION, 0);
  EXPECT_EQ(scr::openScreens(), 0);
}

TEST_F(CreateAndView, HotKeysRunTheirProcedureAndComeBackToTheField) {
  // The names are copied out before the run, because the launchers fetch the system record into
  // CSY again.
  const std::string viewer = CSY.CVIEWER.clip();
  const std::string b1 = CSY.CBROWSER.clip();
  // Browser 1 is launched with Enter alone, and the next blank leaves its message screen. The menu
  // then comes back and has to be left through "Return" before the form is seen again.
  program_.keys()
      .key(key::kAltV)
      .snapshot([](const rt::ScriptTerminal& t) { EXPECT_TRUE(screenShows(t, kReturnLine)); })
      .key(' ')
      .snapshot(expectFormResting)
      .key(key::kAltB)
      .snapshot([](const rt::ScriptTerminal& t) { EXPECT_TRUE(screenShows(t, "Select Your Browser Please")); })
      .keys({key::kEnter, ' '})   // browser 1, then back from its message screen
      .keys({'r', key::kEnter})   // "Return"
      .snapshot(expectFormResting)
      .key(key::kEsc);
  EXPECT_EQ(program_.run(READ_FORM), Program::Outcome::Returned);
  EXPECT_EQ(program_.keys().keysLeft(), 0u);
  EXPECT_EQ(received(viewer), "/srv/pages/GALLERY.HTM\n");
  EXPECT_EQ(received(b1), "/srv/pages/GALLERY.HTM\n");
  EXPECT_EQ(ACTION, 0);
  EXPECT_EQ(scr::openScreens(), 0);
}

TEST_F(CreateAndView, CreateOnANoCreateSchemeIsRefusedAndTheFormStays) {
  CRV.SWITCH = "NoCreate";
  bool refused = false;
  program_.keys()
      .key(key::kAltC)
      .snapshot([&](const rt::ScriptTerminal& t) { refused = screenShows(t, "Create Not Allowed"); })
      .key(' ')
      .snapshot([](const rt::ScriptTerminal& t) {
        // expectFormResting() cannot be used here, as its picture has "Create" in the switch
        // field; the cursor, the switch row and the number of open screens are checked one by one
        // instead.
        EXPECT_EQ(t.cursor().row, 14);
        EXPECT_EQ(t.cursor().col, 9);
        EXPECT_EQ(trimRight(t.row(17)), "│       NoCreate                                                               │");
        EXPECT_EQ(scr::openScreens(), 1);
      })
      .key(key::kCtrlEsc);
  EXPECT_EQ(program_.run(READ_FORM), Program::Outcome::Returned);
  EXPECT_TRUE(refused);
  // The text is still the one SetUp wrote, so the refusal came before anything was written to the
  // page.
  EXPECT_EQ(dir_.read("GALLERY.HTM"), "a page Alt-C made\r\n") << "the page is not touched";
  EXPECT_EQ(program_.keys().keysLeft(), 0u);
}

}  // namespace
