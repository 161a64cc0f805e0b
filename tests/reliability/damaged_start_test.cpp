// Damaged and foreign record files met at start-up: what the user sees for each kind (the stop
// window's message, or the rebuild line and then the program), never a crash, and nothing
// stored in a foreign file run.
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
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

namespace {

namespace fs = std::filesystem;
using testing_support::Program;
using testing_support::ScratchDir;
using whole_program::LineRecorder;
using whole_program::sql;
using whole_program::stopShown;
using Outcome = Program::Outcome;

const std::vector<std::string> kSchemes = {"Alpha", "Bravo", "Charlie"};

// mark() leaves a file named MARKER: registered for every connection of the process, so a
// view or trigger of a foreign file that ran would show.
void markFunction(sqlite3_context* ctx, int, sqlite3_value**) {
  if (FILE* f = std::fopen("MARKER", "w")) std::fclose(f);
  sqlite3_result_int(ctx, 1);
}
int registerMark(sqlite3* db, const char**, const sqlite3_api_routines*) {
  return sqlite3_create_function(db, "mark", 0, SQLITE_UTF8, nullptr, markFunction, nullptr, nullptr);
}

std::string randomBytes(std::size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(n, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

// A write killed half-way through, its changed pages already in the file: a hot journal.
void leaveHotJournal(const std::string& file) {
  const pid_t child = ::fork();
  if (child == 0) {
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_exec(db, "PRAGMA cache_size = 1; BEGIN; UPDATE records SET data = zeroblob(length(data));", nullptr,
                 nullptr, nullptr);
    ::kill(::getpid(), SIGKILL);
  }
  ::waitpid(child, nullptr, 0);
}

struct Kind {
  const char* name;
  std::function<void(const ScratchDir&)> damage;  // applied to seeded files
  std::string message;  // the stop window's message; "" when the program repairs and goes on
  const char* file = "CRVG.DAT";
  bool rebuilt = true;  // without a message: whether the key is rebuilt at start-up
};

std::int64_t queryInt(const std::string& file, const std::string& statement) {
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db, statement.c_str(), -1, &s, nullptr);
  const std::int64_t v = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : -1;
  sqlite3_finalize(s);
  sqlite3_close(db);
  return v;
}

// The key index's page as it was before one description changed: the index now disagrees
// with the records it points at, and the file's definitions all look right.
void disagreeingIndex(const ScratchDir& dir) {
  const std::string before = dir.read("CRVG.DAT");
  ASSERT_TRUE(CRVG.open() && CRVG.fetch(2)) << CRVG.errorText();
  CRV.DESCRIPTION = "Zulu";
  ASSERT_TRUE(CRVG.rewrite()) << CRVG.errorText();
  state::reset();
  const auto page = static_cast<std::size_t>(queryInt("CRVG.DAT", "PRAGMA page_size"));
  const auto root = static_cast<std::size_t>(
      queryInt("CRVG.DAT", "SELECT rootpage FROM sqlite_master WHERE name = 'records_key'"));
  std::string after = dir.read("CRVG.DAT");
  after.replace((root - 1) * page, page, before.substr((root - 1) * page, page));
  dir.write("CRVG.DAT", after);
  ASSERT_NE(whole_program::integrity("CRVG.DAT"), "ok") << "the index must disagree";
}

TEST(DamagedStart, EachKindShowsItsMessageOrIsRepaired) {
  sqlite3_auto_extension(reinterpret_cast<void (*)()>(registerMark));
  const std::vector<Kind> kinds = {
      {"random bytes", [](const ScratchDir& d) { d.write("CRVG.DAT", randomBytes(8192, 3)); },
       "Cannot Open CRVG.DAT - Error: INVALID DATA FILE"},
      {"zero bytes", [](const ScratchDir& d) { d.write("CDEF.DAT", ""); },
       "Cannot Open CDEF.DAT - Error: INVALID DATA FILE", "CDEF.DAT"},
      {"truncated", [](const ScratchDir&) { fs::resize_file("CRVG.DAT", 1000); },
       "Cannot Open CRVG.DAT - Error: INVALID DATA FILE"},
      {"another program's database",
       [](const ScratchDir&) {
         fs::remove("CSYS.DAT");
         sql("CSYS.DAT", "CREATE TABLE users(id INTEGER PRIMARY KEY, name TEXT); INSERT INTO users VALUES(1, 'x');");
       },
       "Cannot Open CSYS.DAT - Error: INVALID DATA FILE", "CSYS.DAT"},
      {"the scheme file in the system file's place",
       [](const ScratchDir&) { fs::copy_file("CRVG.DAT", "CSYS.DAT", fs::copy_options::overwrite_existing); },
       "Cannot Open CSYS.DAT - Error: INVALID DATA FILE", "CSYS.DAT"},
      {"ours with a view", [](const ScratchDir&) { sql("CRVG.DAT", "CREATE VIEW v AS SELECT mark() AS m;"); },
       "Cannot Open CRVG.DAT - Error: INVALID DATA FILE"},
      {"ours with a trigger",
       [](const ScratchDir&) {
         sql("CRVG.DAT", "CREATE TRIGGER t BEFORE UPDATE ON records BEGIN SELECT mark(); END;");
       },
       "Cannot Open CRVG.DAT - Error: INVALID DATA FILE"},
      {"a directory named CRVG.DAT",
       [](const ScratchDir&) {
         fs::remove("CRVG.DAT");
         fs::create_directory("CRVG.DAT");
       },
       "Cannot Open CRVG.DAT - Error: INVALID DATA FILE"},
      {"a hot journal beside a read-only file",
       [](const ScratchDir&) {
         leaveHotJournal("CRVG.DAT");
         ASSERT_TRUE(fs::exists("CRVG.DAT-journal"));
         ::chmod("CRVG.DAT", 0444);
       },
       "Cannot Open CRVG.DAT - Error: ACCESS DENIED"},
      {"a key index of another definition",
       [](const ScratchDir&) {
         sql("CRVG.DAT", "DROP INDEX records_key; CREATE UNIQUE INDEX records_key ON records(key DESC);");
       },
       ""},
      {"a key index that disagrees with the records", disagreeingIndex, "", "CRVG.DAT", false},
  };

  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.name);
    ScratchDir dir;
    whole_program::seedFiles(kSchemes);
    k.damage(dir);
    if (::testing::Test::HasFatalFailure()) return;
    const std::string journalBefore = dir.exists("CRVG.DAT-journal") ? dir.read("CRVG.DAT-journal") : "";

    LineRecorder term;
    Program program;
    rt::setTerminal(&term);
    shell::setSearchRoot(dir.path().string());
    if (!k.message.empty()) {
      term.key(key::kEnter).key(key::kEsc);  // the window again after Enter, then quit
    } else {
      term.key(' ').key('1').pause(600).key(key::kEnd).key(key::kHome).key(key::kEsc).key(key::kEsc);
    }
    const Outcome outcome = program.run(CORVIK10);
    shell::setSearchRoot("/");
    EXPECT_EQ(scr::openScreens(), 0);
    state::reset();

    if (!k.message.empty()) {
      EXPECT_EQ(outcome, Outcome::ProgramEnded);
      EXPECT_TRUE(term.messageShown(stopShown(k.message))) << "stop rows: " << ::testing::PrintToString(term.messages);
      EXPECT_TRUE(term.statusShown(std::string("OPENING FILE: ") + k.file));
      EXPECT_FALSE(term.messageShown("Press Any Key To Continue")) << "start-up went past the file";
    } else if (k.rebuilt) {
      EXPECT_EQ(outcome, Outcome::Returned);
      EXPECT_TRUE(term.statusShown("REBUILDING KEY FILES FOR CRVG.DAT"));
      EXPECT_EQ(whole_program::integrity("CRVG.DAT"), "ok");
      EXPECT_EQ(whole_program::storedSchemes(), kSchemes);
    } else {
      // Opens as a sound file would: the list is drawn and left, nothing crashes.
      EXPECT_EQ(outcome, Outcome::Returned);
      EXPECT_FALSE(term.statusShown("REBUILDING KEY FILES"));
      EXPECT_EQ(queryInt("CRVG.DAT", "SELECT count(*) FROM records"), 3) << "records were lost";
    }
    if (!journalBefore.empty()) {
      EXPECT_EQ(dir.read("CRVG.DAT-journal"), journalBefore) << "a journal that cannot be applied is kept";
      ::chmod("CRVG.DAT", 0644);
    }
    EXPECT_FALSE(dir.exists("MARKER")) << "something stored in the file was run";
  }
  sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(registerMark));
}

}  // namespace
