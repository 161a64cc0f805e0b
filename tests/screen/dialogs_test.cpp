// The message box, the stop window and the help window.
#include <gtest/gtest.h>

#include "build_settings.h"
#include "runtime/help.h"
#include "screen/screen.h"
#include "tests/screen/screen_test_util.h"
#include "tests/support/harness.h"

using screen_test::cells;
using screen_test::rows;
using Outcome = testing_support::Program::Outcome;

// The snapshot is queued ahead of the 'q', so it sees the box while it is still waiting for that
// key. The script has to be complete before run() starts, as nothing can be typed from outside
// while the box is open.
TEST(MessageBox, LayoutWithAFortyFourCharacterMessage) {
  testing_support::Program p;
  std::string box;
  p.keys().snapshot([&](const rt::ScriptTerminal& t) { box = rows(t, 9, 15); }).key('q');
  const std::string message = "The quick brown fox jumps over the lazy dog!";
  ASSERT_EQ(message.size(), 44u);
  // The six added blanks make the text 50 long, more than the 45 the box shows, yet it must appear
  // whole: trailing blanks count neither for the cut nor for the centring.
  EXPECT_EQ(p.run([&] { MSG_BOX(message + "      "); }), Outcome::Returned);
  EXPECT_EQ(p.term().keysLeft(), 0u);  // one key closed it
  // The 44 characters are centred in a stretch of 45 that begins at column 19. The odd blank goes
  // to the left, which gives five blanks before the text and four after it inside the frame.
  EXPECT_EQ(box, R"(             ╔═════════════════════════════════════════════════════╗
             ║                    System Message                   ║
             ║                                                     ║
             ║     The quick brown fox jumps over the lazy dog!    ║
             ║                                                     ║
             ║        F1_Key For Help     Any Key To Return        ║
             ╚═════════════════════════════════════════════════════╝)");
}

// The wide box of many lines grows downwards from where the box of two lines stands; a line
// too long for it is broken at its last "; " that fits, one without "; " is cut.
TEST(MessageBox, WideBoxOfManyLinesBreaksALongLineAtItsSemicolon) {
  // Three lines go in and four rows of text come out, since only the first line is split. The box
  // then covers rows 9 to 17, two more than the box of the test above.
  testing_support::Program p;
  std::string box;
  p.keys().snapshot([&](const rt::ScriptTerminal& t) { box = rows(t, 9, 17); }).key('q');
  // The first line has 73 characters and the box shows 69, so it breaks after "pictures" and the
  // "; " itself is dropped. In the last line the "; " comes only after 70 characters, too late to
  // be used, so the line is cut to 69 and "cut" is lost.
  const std::vector<std::string> lines = {
      "GALLERY.HTM: 4 pages, 240 of 240 pictures; 480 thumbnails made, 0 current",
      "TEXT on BGCOLOR: contrast 2.1:1",
      std::string(70, 'x') + "; cut",
  };
  EXPECT_EQ(p.run([&] { MSG_BOX_WIDE(lines); }), Outcome::Returned);
  EXPECT_EQ(p.term().keysLeft(), 0u);
  EXPECT_EQ(scr::openScreens(), 0);
  EXPECT_EQ(box, " ╔═════════════════════════════════════════════════════════════════════════════╗\n"
                 " ║                                System Message                               ║\n"
                 " ║                                                                             ║\n"
                 " ║                  GALLERY.HTM: 4 pages, 240 of 240 pictures                  ║\n"
                 " ║                        480 thumbnails made, 0 current                       ║\n"
                 " ║                       TEXT on BGCOLOR: contrast 2.1:1                       ║\n"
                 " ║    " + std::string(69, 'x') + "    ║\n"
                 " ║                    F1_Key For Help     Any Key To Return                    ║\n"
                 " ╚═════════════════════════════════════════════════════════════════════════════╝");
}

// Row 12 is filled from edge to edge before the box opens, so that anything the box leaves behind
// or fails to put back on its message row can be seen afterwards.
TEST(MessageBox, ColoursCutAndRestore) {
  testing_support::Program p;
  scr::show(12, 1, std::string(80, '#'));
  std::uint8_t boxAttr = 0, displayAttr = 0, edgeAttr = 0;
  std::string line;
  // Column 14 of row 9 is the corner of the frame, column 19 the first cell of the message, and
  // column 64 (19 + 45) the first cell after it, which must have the colour of the box again.
  p.keys().snapshot([&](const rt::ScriptTerminal& t) {
    boxAttr = t.attr(9, 14);
    displayAttr = t.attr(12, 19);
    edgeAttr = t.attr(12, 64);
    line = cells(t, 12, 19, 45);
  }).key(key::kEnter);
  p.run([] { MSG_BOX(std::string(60, 'm')); });
  EXPECT_EQ(boxAttr, 0x4E);
  EXPECT_EQ(displayAttr, 0x0F);
  EXPECT_EQ(edgeAttr, 0x4E);
  EXPECT_EQ(line, std::string(45, 'm'));  // longer than 45: only its first 45
  scr::refresh();
  EXPECT_EQ(cells(p.term(), 12, 1, 80), std::string(80, '#'));
  EXPECT_EQ(scr::openScreens(), 0);
}

// F1 and Shift-F1 open the help on top of the box, and the Esc that follows closes the help alone.
TEST(MessageBox, F1ShowsErrorsHelpAndKeepsTheBoxOpen) {
  testing_support::ScratchDir dir;
  // The ERRORS topic stands between two others, so finding its text without "menu help" shows that
  // the topic was looked up by name and not read from the start of the file.
  dir.write("CORVIK10.AST", "[C1]\nmenu help\n[ERRORS]\nWhat the messages mean.\nSecond line.\n[C2]\nlist\n");
  testing_support::Program p;
  rt::nameHelpFile("CORVIK10.AST");
  std::string help, back;
  // The order of the script carries the proof: if Shift-F1 closed the box like other keys, or
  // opened nothing, the box would be gone before the 'x' and keysLeft() would not be 0.
  p.keys().key(key::kF1).capture(&help).key(key::kEsc).capture(&back).key(key::kShiftF1).key(key::kEsc).key('x');
  EXPECT_EQ(p.run([] { MSG_BOX("Invalid File Name"); }), Outcome::Returned);
  EXPECT_EQ(p.term().keysLeft(), 0u);
  EXPECT_NE(help.find("What the messages mean."), std::string::npos);
  EXPECT_NE(help.find("Second line."), std::string::npos);
  EXPECT_EQ(help.find("menu help"), std::string::npos);
  EXPECT_EQ(back.find("What the messages mean."), std::string::npos);
  EXPECT_NE(back.find("Invalid File Name"), std::string::npos);
  EXPECT_EQ(scr::openScreens(), 0);
}

// The program is run twice on one terminal: first for a topic the file lacks, then for one of 30
// lines. The second script is queued only after the first run has used up its own.
TEST(HelpWindow, MissingTopicShowsANoticeAndScrollingStopsAtTheEnds) {
  testing_support::ScratchDir dir;
  std::string file = "[LONG]\n";
  for (int i = 1; i <= 30; ++i) file += "line " + std::to_string(i) + "\n";
  dir.write("CORVIK10.AST", file);
  testing_support::Program p;
  rt::nameHelpFile("CORVIK10.AST");
  std::string notice, top, down, end;
  p.keys().capture(&notice).key('k');
  p.run([] { scr::showHelp("NOSUCH"); });
  EXPECT_NE(notice.find("No help available for NOSUCH"), std::string::npos);
  EXPECT_EQ(scr::openScreens(), 0);

  p.keys().capture(&top).keys({key::kUp, key::kDown}).capture(&down).keys({key::kPgDn, key::kPgDn}).capture(&end).key(key::kEsc);
  EXPECT_EQ(p.run([] { scr::showHelp("LONG"); }), Outcome::Returned);
  EXPECT_NE(top.find("line 1 "), std::string::npos);
  EXPECT_EQ(top.find("line 19"), std::string::npos);  // 18 lines show at a time
  EXPECT_EQ(down.find("line 1 "), std::string::npos);
  EXPECT_NE(down.find("line 19"), std::string::npos);
  EXPECT_NE(end.find("line 30"), std::string::npos);
  EXPECT_NE(end.find("line 13 "), std::string::npos);
  EXPECT_EQ(end.find("line 12 "), std::string::npos);
}

// A help file that cannot be found is named in the notice; a path too long for the screen
// keeps its end.
TEST(HelpWindow, MissingFileNoticeNamesThePath) {
  // Neither path exists. The long one has a directory name of 90 letters, more than a screen row
  // can hold.
  testing_support::ScratchDir dir;
  const std::string shortPath = (dir.path() / "gone.ast").string();
  const std::string longPath = (dir.path() / (std::string(90, 'd') + "/CORVIK10.AST")).string();
  rt::nameHelpFile("CORVIK10.AST");
  for (const std::string& path : {shortPath, longPath}) {
    // The variable wins over the name given to nameHelpFile: the notice shows gone.ast, not
    // CORVIK10.AST.
    setenv("CORVIK_HELP", path.c_str(), 1);
    testing_support::Program p;
    std::string notice;
    p.keys().capture(&notice).key('k');
    EXPECT_EQ(p.run([] { scr::showHelp("C1"); }), Outcome::Returned);
    EXPECT_EQ(p.term().keysLeft(), 0u);
    EXPECT_EQ(scr::openScreens(), 0);
    if (path == shortPath) {
      // The blank after the path shows that it was not cut. The lead takes 21 of the 74
      // characters, so the scratch directory's path must be short enough for the whole path to fit
      // in the other 53.
      EXPECT_NE(notice.find("Help file not found: " + path + " "), std::string::npos) << notice;
    } else {
      // 74 characters fit: the lead, "..." and the path's last 50.
      EXPECT_NE(notice.find("Help file not found: ..." + path.substr(path.size() - 50) + "  ║"), std::string::npos)
          << notice;
    }
  }
  // The environment belongs to the whole process, so a value left set would reach the tests that
  // run after this one.
  unsetenv("CORVIK_HELP");
}

// Unlike the message box, this window does not close on just any key: 'x' and F1 each cost a beep
// and leave it open, and Enter lets the program go on.
TEST(StopWindow, LayoutAndKeys) {
  testing_support::Program p;
  std::string title, shown;
  std::uint8_t attr = 0;
  p.keys()
      .snapshot([&](const rt::ScriptTerminal& t) {
        title = t.row(10);
        shown = rows(t, 11, 16);
        attr = t.attr(13, 20);
      })
      .keys({'x', key::kF1, key::kEnter});
  EXPECT_EQ(p.run([] { STOP("Error: KEY FILE MUST BE REBUILT A"); }), Outcome::Returned);
  EXPECT_EQ(p.term().beeps(), 2);  // the letter and F1
  // The title row holds the version text, which changes with the build, so it is searched for its
  // title and kept out of the fixed picture below.
  EXPECT_NE(title.find(std::string("═ Program Stop  ") + build::kVersionText + " ═"), std::string::npos);
  EXPECT_EQ(shown, R"(               ║                                                ║
               ║                                                ║
               ║       'Error: KEY FILE MUST BE REBUILT A'      ║
               ║                                                ║
               ║  Press Esc to quit program, Enter to continue  ║
               ╚════════════════════════════════════════════════╝)");
  EXPECT_EQ(attr, 0x4F);
  EXPECT_EQ(scr::openScreens(), 0);
}

// The apostrophes are added before the text is cut to 46. Fifty letters become 52 characters and
// lose their last six, the closing apostrophe among them; an empty message gets its own text
// without apostrophes.
TEST(StopWindow, MessageRules) {
  struct Case {
    std::string message;
    std::string want;  // the trimmed text on row 13
  } cases[] = {
      {"", "NO REASON GIVEN"},
      {"disk full   ", "'disk full   '"},
      {std::string(50, 'a'), "'" + std::string(45, 'a')},    // cut to 46: the closing apostrophe goes
      {"  lead" + std::string(44, ' '), "'  lead"},           // cut, then trimmed
  };
  for (const Case& c : cases) {
    testing_support::Program p;
    std::string row;
    p.keys().snapshot([&](const rt::ScriptTerminal& t) { row = t.row(13); }).key(key::kCtrlEnter);
    EXPECT_EQ(p.run([&] { STOP(c.message); }), Outcome::Returned);
    // These searches take " ║" as a set of single bytes, and the frame character has several in
    // UTF-8. That works because the wanted texts begin and end with plain ASCII characters.
    std::size_t a = row.find_first_not_of(" ║"), b = row.find_last_not_of(" ║");
    EXPECT_EQ(row.substr(a, b - a + 1), c.want) << c.message;
  }
}

// STOP does not return for these keys, so the statement after it must not run and `after` stays
// false.
TEST(StopWindow, EscCtrlEscAndCtrlQEndTheProgram) {
  for (int k : {key::kEsc, key::kCtrlEsc, key::kCtrlQ}) {
    testing_support::Program p;
    bool after = false;
    p.keys().key(k);
    EXPECT_EQ(p.run([&] {
      STOP("x");
      after = true;
    }), Outcome::ProgramEnded);
    EXPECT_FALSE(after);
  }
}
