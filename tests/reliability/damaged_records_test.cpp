// Records changed behind the program's back by the sqlite3 shell (one byte short, or a key
// column holding another description's key): the whole program, started on such files, names
// the file and the record where it meets one, never shows it blank or leaves it out of a list,
// and writes nothing over it.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/procedures.h"
#include "data/state.h"
#include "runtime/keys.h"
#include "screen/screen.h"
#include "shell/runner.h"
#include "tests/reliability/whole_program.h"
#include "tests/support/harness.h"

extern char** environ;

namespace {

using testing_support::Program;
using testing_support::ScratchDir;
using whole_program::stopShown;
using Outcome = Program::Outcome;

constexpr int kSettle = 600;  // lets a list key's type-ahead pause run out
const std::string kMainMenu = "Create HTML Pages From Your Images";

// Runs statements on a record file with the sqlite3 shell, as another program would.
void sqliteShell(const std::string& file, const std::string& statements) {
  const char* argv[] = {"sqlite3", "-bail", file.c_str(), statements.c_str(), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(::posix_spawnp(&pid, "sqlite3", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << statements;
}

std::string oneByteShort(int recno) {
  return "PRAGMA ignore_check_constraints = ON; UPDATE records SET data = substr(data, 1, length(data) - 1) "
         "WHERE recno = " + std::to_string(recno) + ";";
}

// Record `recno` takes the key of record `from`, which goes.
std::string keyOfAnother(int recno, int from) {
  const std::string f = std::to_string(from);
  return "CREATE TEMP TABLE k AS SELECT key FROM records WHERE recno = " + f + "; DELETE FROM records WHERE recno = " +
         f + "; UPDATE records SET key = (SELECT key FROM k) WHERE recno = " + std::to_string(recno) + ";";
}

// "Scheme 01" ... for first to last.
std::vector<std::string> numbered(int first, int last) {
  std::vector<std::string> out;
  for (int i = first; i <= last; ++i) out.push_back((i < 10 ? "Scheme 0" : "Scheme ") + std::to_string(i));
  return out;
}

// Keeps every picture presented, so a message drawn and gone between two key reads shows too.
class Recorder : public whole_program::LineRecorder {
 public:
  void present(const rt::CellBuffer& cells, const rt::Cursor& cursor) override {
    LineRecorder::present(cells, cursor);
    if (pictures.empty() || pictures.back() != picture()) pictures.push_back(picture());
  }
  bool shown(const std::string& text) const { return showed(pictures, text); }
  std::vector<std::string> pictures;
};

// The descriptions on the list rows (screen rows 8 to 21, columns 4 to 12, left of the
// message box), clipped; blank rows left out.
std::vector<std::string> listRows(const rt::ScriptTerminal& t) {
  std::vector<std::string> rows;
  for (int row = 8; row <= 21; ++row) {
    std::string text;
    for (int col = 4; col <= 12; ++col) text += static_cast<char>(t.ch(row, col));
    while (!text.empty() && text.back() == ' ') text.pop_back();
    if (!text.empty()) rows.push_back(text);
  }
  return rows;
}

struct ProgramRun {
  Outcome outcome;
  Recorder term;
};

// The program from CORVIK10 on the seeded files after `damage`, with `keys`; checks that the
// damaged file's bytes are the same afterwards.
void runOn(ProgramRun& run, const std::string& file, const std::string& damage, const std::function<void(Recorder&)>& keys,
           const std::vector<std::string>& schemes = {"Alpha", "Bravo", "Charlie"}) {
  whole_program::seedFiles(schemes);
  sqliteShell(file, damage);
  if (::testing::Test::HasFatalFailure()) return;
  const std::string before = testing_support::readFile(file);

  Program program;
  rt::setTerminal(&run.term);
  shell::setSearchRoot(".");  // a finder that ran anyway would search only here
  keys(run.term);
  run.outcome = program.run(CORVIK10);
  shell::setSearchRoot("/");
  EXPECT_EQ(scr::openScreens(), 0);
  state::reset();
  EXPECT_EQ(testing_support::readFile(file), before) << file << " was written";
}

// The defaults or system record met damaged by the start-up checks: the stop window names it;
// going on leads to the main menu without the finder or the defaults form, which would write
// over it. A scheme file whose key is to be rebuilt halts at the record the rebuild cannot take.
TEST(DamagedRecords, AtStartUpTheStopWindowNamesTheFileAndTheRecord) {
  struct Case {
    const char* name;
    const char* file;
    std::string damage;
    std::vector<int> keys;
    std::string message;
    Outcome outcome;
    const char* neverShown;
  };
  const Case cases[] = {
      {"system record, going on", "CSYS.DAT", oneByteShort(1), {' ', key::kEnter, key::kEsc},
       "Cannot Read CSYS.DAT - DAMAGED RECORD 1", Outcome::Returned, "Find and Configure Programs"},
      {"system record, quitting", "CSYS.DAT", oneByteShort(1), {' ', key::kEsc},
       "Cannot Read CSYS.DAT - DAMAGED RECORD 1", Outcome::ProgramEnded, kMainMenu.c_str()},
      {"defaults record, going on", "CDEF.DAT", oneByteShort(1), {' ', key::kEnter, key::kEsc},
       "Cannot Read CDEF.DAT - DAMAGED RECORD 1", Outcome::Returned, "Default Settings"},
      {"scheme file to rebuild", "CRVG.DAT", "DROP INDEX records_key; " + oneByteShort(2), {key::kEnter, key::kEsc},
       "Cannot Build CRVG.DAT - Error: DAMAGED RECORD 2", Outcome::ProgramEnded, "Press Any Key To Continue"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    ProgramRun run;
    runOn(run, c.file, c.damage, [&](Recorder& t) {
      for (int k : c.keys) t.key(k);
    });
    if (::testing::Test::HasFatalFailure()) return;
    EXPECT_EQ(run.outcome, c.outcome);
    EXPECT_TRUE(run.term.messageShown(stopShown(c.message))) << ::testing::PrintToString(run.term.messages);
    EXPECT_FALSE(run.term.shown(c.neverShown));
    if (c.outcome == Outcome::Returned) {
      EXPECT_TRUE(run.term.shown(kMainMenu));
    }
  }
}

// The scheme list and the picker meet a damaged scheme on their first page, in both reading
// directions and through the type-ahead search: the rows read before it stay, the message box
// names it, and the list goes back to the main menu. An only scheme that is damaged does not
// make the file look empty (which opens the add form).
TEST(DamagedRecords, TheSchemeListsReportTheSchemeAndReturn) {
  struct Case {
    const char* name;
    std::vector<std::string> schemes;
    std::string damage;
    std::function<void(Recorder&)> listKeys;  // after the menu item
    int menuItem;
    std::vector<std::string> rowsBefore;  // on the list when the message shows
    std::string message;
  };
  const auto none = [](Recorder&) {};
  const Case cases[] = {
      {"one byte short", {"Alpha", "Bravo", "Charlie"}, oneByteShort(2), none, '1', {"Alpha"},
       "Cannot Read CRVG.DAT - DAMAGED RECORD 2"},
      {"another description's key", {"Alpha", "Bravo", "Charlie", "Delta"}, keyOfAnother(2, 4), none, '1',
       {"Alpha", "Charlie"}, "Cannot Read CRVG.DAT - DAMAGED RECORD 2"},
      {"the only scheme", {"Alpha"}, oneByteShort(1), none, '1', {}, "Cannot Read CRVG.DAT - DAMAGED RECORD 1"},
      {"the picker", {"Alpha", "Bravo", "Charlie"}, oneByteShort(2), none, '2', {"Alpha"},
       "Cannot Read CRVG.DAT - DAMAGED RECORD 2"},
      {"reading backward from the end", numbered(1, 20), oneByteShort(17),
       [](Recorder& t) { t.key(key::kCtrlPgDn).pause(kSettle); }, '1', {"Scheme 18", "Scheme 19", "Scheme 20"},
       "Cannot Read CRVG.DAT - DAMAGED RECORD 17"},
      {"paging forward", numbered(1, 20), oneByteShort(17), [](Recorder& t) { t.key(key::kPgDn).pause(kSettle); }, '1',
       numbered(3, 16),
       "Cannot Read CRVG.DAT - DAMAGED RECORD 17"},
      {"the type-ahead search", numbered(1, 20), keyOfAnother(17, 20),
       [](Recorder& t) { t.type("scheme 2").pause(kSettle); }, '2', numbered(1, 14),
       "Cannot Read CRVG.DAT - DAMAGED RECORD 17"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    ProgramRun run;
    std::string atMessage, afterwards;
    std::vector<std::string> rows;
    runOn(
        run, "CRVG.DAT", c.damage,
        [&](Recorder& t) {
          t.key(' ').key(c.menuItem).key(key::kEnter);
          c.listKeys(t);
          t.snapshot([&](const rt::ScriptTerminal& shown) {
             atMessage = shown.picture();
             rows = listRows(shown);
           }).key(key::kEnter).capture(&afterwards).key(key::kEsc);
        },
        c.schemes);
    if (::testing::Test::HasFatalFailure()) return;
    EXPECT_EQ(run.outcome, Outcome::Returned);
    EXPECT_NE(atMessage.find(c.message), std::string::npos) << atMessage;
    EXPECT_EQ(rows, c.rowsBefore) << atMessage;
    EXPECT_NE(afterwards.find(kMainMenu), std::string::npos) << "back at the main menu:\n" << afterwards;
    EXPECT_FALSE(run.term.shown("Record will be Added")) << "the scheme form opened";
  }
}

}  // namespace
