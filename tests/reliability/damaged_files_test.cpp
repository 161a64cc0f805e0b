// Damaged and foreign scheme files: each is refused with its code or repaired by a key
// rebuild, nothing crashes, and nothing stored in a foreign file is ever run.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>

#include "data/files.h"
#include "runtime/record_file.h"
#include "tests/support/harness.h"

namespace {

using testing_support::ScratchDir;
using Contents = std::map<std::int32_t, std::string>;
namespace err = rt::err;
namespace fs = std::filesystem;

constexpr const char* kFile = "CRVG.DAT";

// mark() leaves a file named MARKER behind. Registered for every connection the process
// opens, the service's own included, so a trigger or view that ran would show.
void markFunction(sqlite3_context* ctx, int, sqlite3_value**) {
  FILE* f = std::fopen("MARKER", "w");
  if (f) std::fclose(f);
  sqlite3_result_int(ctx, 1);
}
int registerMark(sqlite3* db, const char**, const sqlite3_api_routines*) {
  return sqlite3_create_function(db, "mark", 0, SQLITE_UTF8, nullptr, markFunction, nullptr, nullptr);
}
struct MarkEverywhere {
  MarkEverywhere() { sqlite3_auto_extension(reinterpret_cast<void (*)()>(registerMark)); }
  ~MarkEverywhere() { sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(registerMark)); }
};

void rawSql(const std::string& file, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  char* msg = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &msg), SQLITE_OK) << (msg ? msg : "");
  sqlite3_free(msg);
  sqlite3_close(db);
}

std::int64_t rawInt(const std::string& file, const std::string& sql) {
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr);
  const std::int64_t v = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : -1;
  sqlite3_finalize(s);
  sqlite3_close(db);
  return v;
}

std::string integrity(const std::string& file) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &s, nullptr);
  std::string result = sqlite3_step(s) == SQLITE_ROW ? reinterpret_cast<const char*>(sqlite3_column_text(s, 0))
                                                     : sqlite3_errmsg(db);
  sqlite3_finalize(s);
  sqlite3_close(db);
  return result;
}

void writeFile(const std::string& name, const std::string& bytes) {
  std::FILE* f = std::fopen(name.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

std::string scheme(int i) {
  std::string r = "Scheme " + std::to_string(i);
  r.resize(305, static_cast<char>('a' + i % 26));
  return r;
}

// One of our scheme files with `count` records; returns what it holds.
Contents makeOurs(int count) {
  rt::RecordFile f(schemeFileKind());
  EXPECT_TRUE(f.create()) << f.errorText();
  Contents c;
  for (int i = 1; i <= count; ++i) {
    EXPECT_TRUE(f.add(scheme(i))) << f.errorText();
    c[f.recordNumber()] = scheme(i);
  }
  f.close();
  return c;
}

// Reads every record both ways; whatever comes back, nothing may crash.
Contents readAll(rt::RecordFile& f) {
  Contents c;
  std::string r;
  f.set();
  while (!f.eof() && f.next(r)) c[f.recordNumber()] = r;
  return c;
}

// A write transaction killed half-way, its journal left hot (the database already changed).
void leaveHotJournal() {
  pid_t child = fork();
  if (child == 0) {
    sqlite3* db = nullptr;
    sqlite3_open(kFile, &db);
    // A one-page cache spills the changed pages into the file before any commit.
    sqlite3_exec(db, "PRAGMA cache_size = 1; BEGIN; UPDATE records SET data = zeroblob(305);", nullptr, nullptr, nullptr);
    kill(getpid(), SIGKILL);
  }
  waitpid(child, nullptr, 0);
}

struct Case {
  const char* name;
  std::function<void()> setup;
  int openCode;   // what open() reports (0: it opens)
  int buildCode;  // what build() reports (0: it repairs the file)
  std::function<void(ScratchDir&)> after;  // further checks, or none
};

class DamagedFiles : public ::testing::Test {
 protected:
  MarkEverywhere mark_;
};

TEST_F(DamagedFiles, EachIsRefusedOrRepaired) {
  Contents original;  // what a repaired file must hold
  const Case cases[] = {
      {"random bytes",
       [] {
         std::mt19937 rng(7);
         std::string bytes(8192, '\0');
         for (char& c : bytes) c = static_cast<char>(rng());
         writeFile(kFile, bytes);
       },
       err::kInvalidDataFile, err::kInvalidDataFile, nullptr},
      {"zero bytes", [] { writeFile(kFile, ""); }, err::kInvalidDataFile, err::kInvalidDataFile, nullptr},
      {"truncated",
       [] {
         makeOurs(300);
         fs::resize_file(kFile, fs::file_size(kFile) * 2 / 5);
       },
       err::kInvalidDataFile, err::kInvalidDataFile, nullptr},
      {"another program's database",
       [] { rawSql(kFile, "CREATE TABLE users(id INTEGER PRIMARY KEY, name TEXT); INSERT INTO users VALUES(1, 'x')"); },
       err::kInvalidDataFile, err::kInvalidDataFile, nullptr},
      {"another program's table named like ours",
       [] {
         rawSql(kFile, "CREATE TABLE records(recno INTEGER PRIMARY KEY, data BLOB NOT NULL CHECK(length(data) = 305), "
                       "key BLOB NOT NULL); CREATE UNIQUE INDEX records_key ON records(key); PRAGMA user_version = 1");
       },
       err::kInvalidDataFile, err::kInvalidDataFile, nullptr},
      {"another kind of ours (the system file)",
       [] {
         rt::RecordFile f(systemFileKind());
         f.create();
         f.close();
         fs::rename("CSYS.DAT", kFile);
       },
       err::kInvalidDataFile, err::kInvalidDataFile, nullptr},
      {"ours with a view",
       [] {
         makeOurs(3);
         rawSql(kFile, "CREATE VIEW v AS SELECT mark()");
       },
       err::kInvalidDataFile, err::kInvalidDataFile, nullptr},
      {"ours with a trigger",
       [] {
         makeOurs(3);
         rawSql(kFile, "CREATE TRIGGER t AFTER INSERT ON records BEGIN SELECT mark(); END");
       },
       err::kInvalidDataFile, err::kInvalidDataFile, nullptr},
      {"ours with another table",
       [] {
         makeOurs(3);
         rawSql(kFile, "CREATE TABLE extra(x)");
       },
       err::kInvalidDataFile, err::kInvalidDataFile, nullptr},
      {"ours with another index",
       [] {
         makeOurs(3);
         rawSql(kFile, "CREATE INDEX extra ON records(data)");
       },
       err::kInvalidDataFile, err::kInvalidDataFile, nullptr},
      {"ours from a later key definition",
       [] {
         makeOurs(3);
         rawSql(kFile, "PRAGMA user_version = 2");
       },
       err::kInvalidDataFile, err::kInvalidDataFile, nullptr},
      {"a directory", [] { fs::create_directory(kFile); }, err::kInvalidDataFile, err::kInvalidDataFile, nullptr},
      {"a named pipe", [] { mkfifo(kFile, 0644); }, err::kInvalidDataFile, err::kInvalidDataFile, nullptr},
      {"a hot journal beside a read-only file",
       [&] {
         original = makeOurs(40);
         leaveHotJournal();
         chmod(kFile, 0444);
       },
       err::kAccessDenied, err::kAccessDenied,
       [&](ScratchDir& dir) {
         EXPECT_TRUE(dir.exists("CRVG.DAT-journal")) << "the journal is kept while it cannot be applied";
         chmod(kFile, 0644);
         rt::RecordFile f(schemeFileKind());
         ASSERT_TRUE(f.open()) << f.errorText();
         EXPECT_EQ(readAll(f), original) << "the journal was rolled back";
       }},
      {"key index missing",
       [&] {
         original = makeOurs(20);
         rawSql(kFile, "DROP INDEX records_key");
       },
       err::kKeyMustBeRebuilt, 0, nullptr},
      {"key index that disagrees with the records",
       [&] {
         // Two files alike but for record 3's key; the first one's index page goes into the second.
         makeOurs(5);
         const std::string before = testing_support::readFile(kFile);
         {
           rt::RecordFile f(schemeFileKind());
           std::string r;
           ASSERT_TRUE(f.open() && f.fetch(3, r));
           r.replace(0, 8, "Renamed ");
           ASSERT_TRUE(f.rewrite(r));
         }
         original.clear();
         for (int i = 1; i <= 5; ++i) original[i] = scheme(i);
         original[3].replace(0, 8, "Renamed ");
         const auto page = static_cast<std::size_t>(rawInt(kFile, "PRAGMA page_size"));
         const auto root = static_cast<std::size_t>(rawInt(kFile, "SELECT rootpage FROM sqlite_master WHERE name = 'records_key'"));
         std::string after = testing_support::readFile(kFile);
         after.replace((root - 1) * page, page, before.substr((root - 1) * page, page));
         writeFile(kFile, after);
         ASSERT_NE(integrity(kFile), "ok") << "the fixture must disagree";
       },
       0, 0, nullptr},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    c.setup();
    rt::RecordFile f(schemeFileKind());
    const bool opened = f.open();
    EXPECT_EQ(f.errorCode(), c.openCode) << f.errorText();
    EXPECT_EQ(opened, c.openCode == 0);
    if (opened) readAll(f);
    f.close();

    const bool built = f.build();
    EXPECT_EQ(f.errorCode(), c.buildCode) << f.errorText();
    EXPECT_EQ(built, c.buildCode == 0);
    if (built) {
      EXPECT_EQ(readAll(f), original);
      f.close();
      EXPECT_EQ(integrity(kFile), "ok");
      ASSERT_TRUE(f.open()) << f.errorText();
      f.close();
    }
    EXPECT_FALSE(dir.exists("CRVG.DAT.build"));
    if (c.after) c.after(dir);
    EXPECT_FALSE(dir.exists("MARKER")) << "something stored in the file was run";
  }
}

// The marker does show when a connection without our settings runs the same trigger and view,
// so its absence above means something.
TEST_F(DamagedFiles, MarkerShowsWhenATriggerRuns) {
  ScratchDir dir;
  rawSql("OTHER.DB", "CREATE TABLE t(x); CREATE TRIGGER tt AFTER INSERT ON t BEGIN SELECT mark(); END; INSERT INTO t VALUES(1)");
  EXPECT_TRUE(dir.exists("MARKER"));
}

// A damaged page of the records table: reading reports 36 instead of crashing, and the
// rebuild, which needs every record, refuses as well.
TEST_F(DamagedFiles, DamagedTablePageReports36) {
  ScratchDir dir;
  makeOurs(200);
  const auto page = static_cast<std::size_t>(rawInt(kFile, "PRAGMA page_size"));
  const auto root = static_cast<std::size_t>(rawInt(kFile, "SELECT rootpage FROM sqlite_master WHERE name = 'records'"));
  std::string bytes = testing_support::readFile(kFile);
  // The table's root is an interior page once it holds 200 records; scramble it.
  for (std::size_t i = 0; i < page; i += 3) bytes[(root - 1) * page + i] = static_cast<char>(0xA5 ^ i);
  writeFile(kFile, bytes);

  rt::RecordFile f(schemeFileKind());
  if (f.open()) {
    std::string r;
    bool failed = !f.fetch(150, r);
    if (!failed) {
      readAll(f);
      failed = f.errorCode() != 0;
    }
    EXPECT_TRUE(failed);
    EXPECT_EQ(f.errorCode(), err::kInvalidDataFile) << f.errorText();
    f.close();
  } else {
    EXPECT_EQ(f.errorCode(), err::kInvalidDataFile) << f.errorText();
  }
  EXPECT_FALSE(f.build());
  EXPECT_EQ(f.errorCode(), err::kInvalidDataFile) << f.errorText();
  EXPECT_FALSE(dir.exists("CRVG.DAT.build"));
}

}  // namespace
