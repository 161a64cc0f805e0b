// An add in the scheme form on a full disk: the stop window with the error text, and the file
// stays sound with every record stored before. (A page written on a full disk ends with
// "Trouble WRITING HTML file": the generator's failure table covers it with /dev/full.)
#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/state.h"
#include "runtime/keys.h"
#include "schemes/procedures.h"
#include "screen/screen.h"
#include "tests/reliability/whole_program.h"
#include "tests/support/disk_full.h"
#include "tests/support/harness.h"

namespace {

using testing_support::DiskFull;
using testing_support::Program;
using testing_support::ScratchDir;
using whole_program::integrity;
using whole_program::storedSchemes;
using Outcome = Program::Outcome;

const std::vector<std::string> kEarlier = {"Alpha", "Bravo", "Charlie", "Delta"};
// "Error: " + text + " " + "Adding to CRVG", cut to 32, in apostrophes.
const std::string kShown = "'Error: database or disk is full '";

// The add as the scheme list starts it: no defaults, a description and a file name, then
// Ctrl-Enter, then `answer` in the stop window if it comes.
void scriptAdd(rt::ScriptTerminal& keys, const std::string& description, std::string* stopRow, int answer) {
  keys.type("n").key(key::kEnter).type(description).key(key::kEnter).key(key::kEnter);
  keys.type("F.HTM").key(key::kEnter).key(key::kCtrlEnter);
  keys.snapshot([stopRow](const rt::ScriptTerminal& t) { *stopRow = t.row(13); }).key(answer);
}

Outcome runAdd(Program& program) {
  clear(CRV);
  CRVG.fetch(0);
  ACTION = 1;
  return program.run(UPD_SCHEME);
}

// For each number of writes the disk still takes, from none up to the first add that gets
// through: a failed add shows the stop window, Enter there returns with ACTION 0 as the
// protocol says, and the file holds exactly what was stored before.
TEST(FullDiskForm, AddOnAFullDiskStopsAndLosesNothing) {
  ScratchDir dir;
  Program program;
  whole_program::seedFiles(kEarlier);
  std::vector<std::string> expected = kEarlier;

  int stops = 0;
  bool through = false;
  for (long allowed = 0; allowed < 40 && !through; ++allowed) {
    SCOPED_TRACE(allowed);
    ASSERT_TRUE(CRVG.open()) << CRVG.errorText();
    ASSERT_TRUE(CDEF.open()) << CDEF.errorText();
    const std::string description = "Full " + std::to_string(allowed);
    std::string stopRow;
    scriptAdd(program.keys(), description, &stopRow, key::kEnter);
    Outcome outcome;
    long failed;
    {
      DiskFull full(allowed);
      outcome = runAdd(program);
      failed = testing_support::failedWrites();
    }
    EXPECT_EQ(scr::openScreens(), 0);
    EXPECT_EQ(ACTION, 0);
    if (failed == 0) {
      // The add got through: no stop window, and its key is left over (the loop ends here).
      through = true;
      EXPECT_EQ(outcome, Outcome::Returned);
      EXPECT_EQ(program.keys().keysLeft(), 1u);
      EXPECT_EQ(stopRow.find(kShown), std::string::npos);
      expected.push_back(description);
    } else {
      ++stops;
      EXPECT_EQ(outcome, Outcome::Returned);
      EXPECT_NE(stopRow.find(kShown), std::string::npos) << stopRow;
      EXPECT_EQ(program.keys().keysLeft(), 0u);
    }
    state::reset();
    EXPECT_EQ(integrity("CRVG.DAT"), "ok");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(storedSchemes(), expected);
    EXPECT_FALSE(dir.exists("CRVG.DAT-journal"));
  }
  EXPECT_TRUE(through);
  EXPECT_GE(stops, 3) << "the disk filled at several points of the add";
  std::cout << "full disk in the scheme form: " << stops << " adds stopped, then one stored\n";
}

// Esc in that stop window ends the program; nothing stored before is lost.
TEST(FullDiskForm, EscInTheStopWindowEndsTheProgram) {
  ScratchDir dir;
  Program program;
  whole_program::seedFiles(kEarlier);
  ASSERT_TRUE(CRVG.open());
  ASSERT_TRUE(CDEF.open());
  std::string stopRow;
  scriptAdd(program.keys(), "Echo", &stopRow, key::kEsc);
  Outcome outcome;
  {
    DiskFull full(0);
    outcome = runAdd(program);
  }
  EXPECT_EQ(outcome, Outcome::ProgramEnded);
  EXPECT_EQ(scr::openScreens(), 0);
  EXPECT_NE(stopRow.find(kShown), std::string::npos) << stopRow;
  EXPECT_EQ(ACTION, 1);
  state::reset();
  EXPECT_EQ(integrity("CRVG.DAT"), "ok");
  EXPECT_EQ(storedSchemes(), kEarlier);
}

}  // namespace
