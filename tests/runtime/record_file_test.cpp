// Record files: error codes, key order and its rules, positioning, rebuilding, locking and
// durability.
#include "runtime/record_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/harness.h"

namespace {

using testing_support::ScratchDir;
namespace err = rt::err;

// Records of 12 bytes: a 2-byte tag, a 6-byte key field, 4 bytes of payload. The key does not
// start at offset 0, so the key range is taken from the kind, not assumed.
const rt::RecordFileKind kKeyed{"KEYED.DAT", 12, 0x4B455931, rt::KeySpec{2, 6}};
const rt::RecordFileKind kPlain{"PLAIN.DAT", 8, 0x504C4149, std::nullopt};

std::string rec(std::string_view description, std::string_view payload = "....") {
  std::string r = "##" + std::string(description.substr(0, 6));
  r.resize(8, ' ');
  r += std::string(payload).append(4, '.').substr(0, 4);
  return r;
}
std::string descriptionOf(const std::string& record) {
  std::string d = record.substr(2, 6);
  while (!d.empty() && d.back() == ' ') d.pop_back();
  return d;
}

// Runs SQL on a record file behind the service's back (the file must not be open).
void rawSql(const std::string& file, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  char* msg = nullptr;
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &msg);
  EXPECT_EQ(rc, SQLITE_OK) << (msg ? msg : "");
  sqlite3_free(msg);
  sqlite3_close(db);
}

// The files in the current folder besides `keep` and its journal: what a replacement or a
// rebuild left.
std::vector<std::string> besides(const std::string& keep) {
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(".")) {
    const std::string name = e.path().filename().string();
    if (name != keep && name != keep + "-journal") left.push_back(name);
  }
  std::sort(left.begin(), left.end());
  return left;
}

// SQLite's open(2), hooked for the hook's lifetime: every path it opens is kept, and those
// `refuse` picks fail with EACCES.
class SqliteOpens {
 public:
  using Open = int (*)(const char*, int, int);
  explicit SqliteOpens(std::function<bool(const std::string&)> refuse = nullptr) {
    current() = this;
    refuse_ = std::move(refuse);
    sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
    real() = reinterpret_cast<Open>(vfs->xGetSystemCall(vfs, "open"));
    vfs->xSetSystemCall(vfs, "open", reinterpret_cast<sqlite3_syscall_ptr>(&hooked));
  }
  ~SqliteOpens() {
    sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
    vfs->xSetSystemCall(vfs, "open", nullptr);
    current() = nullptr;
  }
  SqliteOpens(const SqliteOpens&) = delete;
  SqliteOpens& operator=(const SqliteOpens&) = delete;
  std::vector<std::string> paths;

 private:
  static SqliteOpens*& current() {
    static SqliteOpens* hook = nullptr;
    return hook;
  }
  static Open& real() {
    static Open open = nullptr;
    return open;
  }
  static int hooked(const char* path, int flags, int mode) {
    SqliteOpens* hook = current();
    hook->paths.push_back(path);
    if (hook->refuse_ && hook->refuse_(path)) {
      errno = EACCES;
      return -1;
    }
    return real()(path, flags, mode);
  }
  std::function<bool(const std::string&)> refuse_;
};

std::vector<std::string> forward(rt::RecordFile& f) {
  std::vector<std::string> out;
  std::string r;
  f.set();
  while (!f.eof() && f.next(r)) out.push_back(descriptionOf(r));
  return out;
}

class RecordFileTest : public ::testing::Test {
 protected:
  ScratchDir dir_;
  rt::RecordFile file_{kKeyed};

  // Adds records with these descriptions in this order; returns their record numbers.
  std::vector<std::int32_t> addAll(const std::vector<std::string>& descriptions) {
    std::vector<std::int32_t> numbers;
    for (const auto& d : descriptions) {
      EXPECT_TRUE(file_.add(rec(d))) << d << ": " << file_.errorText();
      numbers.push_back(file_.recordNumber());
    }
    return numbers;
  }
};

TEST(ErrorTexts, EveryCodeHasItsText) {
  const std::pair<int, const char*> table[] = {
      {2, "FILE NOT FOUND"},        {3, "PATH NOT FOUND"},        {4, "TOO MANY OPEN FILES"},
      {5, "ACCESS DENIED"},         {8, "INSUFFICIENT MEMORY"},   {13, "INVALID DATA"},
      {30, "ENTRY NOT FOUND"},      {33, "RECORD NOT AVAILABLE"}, {34, "END OF FILE"},
      {35, "RECORD NOT FOUND"},     {36, "INVALID DATA FILE"},    {37, "FILE NOT OPEN"},
      {38, "INVALID KEY FILE"},     {40, "CREATES DUPLICATE KEY"}, {45, "INVALID FILENAME"},
      {46, "KEY FILE MUST BE REBUILT"}, {73, "MEMO FILE NOT FOUND"}, {91, "DAMAGED RECORD"},
  };
  for (const auto& [code, text] : table) EXPECT_EQ(rt::errorTextFor(code), text) << code;
  EXPECT_EQ(rt::errorTextFor(0), "");
  EXPECT_FALSE(rt::errorTextFor(err::kOther).empty()) << "a failure never reads as success";
}

TEST_F(RecordFileTest, MissingFileAndMissingDirectory) {
  EXPECT_FALSE(file_.open());
  EXPECT_EQ(file_.errorCode(), err::kFileNotFound);
  EXPECT_EQ(file_.errorText(), "FILE NOT FOUND");
  EXPECT_FALSE(dir_.exists("KEYED.DAT")) << "open never creates";

  rt::RecordFile elsewhere({"NODIR/KEYED.DAT", 12, kKeyed.applicationId, kKeyed.key});
  EXPECT_FALSE(elsewhere.open());
  EXPECT_EQ(elsewhere.errorCode(), err::kPathNotFound);
}

TEST_F(RecordFileTest, RecordsSurviveCloseAndReopen) {
  ASSERT_TRUE(file_.create()) << file_.errorText();
  EXPECT_TRUE(file_.isOpen());
  EXPECT_EQ(file_.errorCode(), 0);
  auto numbers = addAll({"One", "Two"});
  EXPECT_EQ(numbers, (std::vector<std::int32_t>{1, 2}));
  EXPECT_TRUE(file_.close());
  EXPECT_FALSE(file_.isOpen());

  ASSERT_TRUE(file_.open()) << file_.errorText();
  std::string r;
  ASSERT_TRUE(file_.fetch(2, r));
  EXPECT_EQ(r, rec("Two"));
  EXPECT_EQ(file_.recordNumber(), 2);
  EXPECT_EQ(file_.errorText(), "");
}

TEST_F(RecordFileTest, FetchMissingAndFetchZeroLeaveTheBuffer) {
  ASSERT_TRUE(file_.create());
  addAll({"One"});
  std::string buffer = "untouched";
  EXPECT_FALSE(file_.fetch(7, buffer));
  EXPECT_EQ(file_.errorCode(), err::kRecordNotFound);
  EXPECT_EQ(file_.errorText(), "RECORD NOT FOUND");
  EXPECT_EQ(buffer, "untouched");
  EXPECT_EQ(file_.recordNumber(), 1) << "a failed fetch keeps the current record";

  EXPECT_TRUE(file_.fetch(0, buffer));
  EXPECT_EQ(file_.errorCode(), 0);
  EXPECT_EQ(buffer, "untouched");
  EXPECT_EQ(file_.recordNumber(), 0);
  // With no current record, nothing is rewritten or deleted, and every record counts as
  // another's for the duplicate test.
  EXPECT_FALSE(file_.rewrite(rec("One", "XXXX")));
  EXPECT_EQ(file_.errorCode(), err::kRecordNotAvailable);
  EXPECT_FALSE(file_.remove());
  EXPECT_TRUE(file_.duplicate(rec("ONE")));
}

TEST_F(RecordFileTest, OperationsOnAClosedFileReport37) {
  std::string r = "kept";
  EXPECT_FALSE(file_.fetch(1, r));
  EXPECT_EQ(file_.errorCode(), err::kFileNotOpen);
  EXPECT_FALSE(file_.next(r));
  EXPECT_EQ(file_.errorCode(), err::kFileNotOpen);
  EXPECT_FALSE(file_.previous(r));
  EXPECT_FALSE(file_.add(rec("A")));
  EXPECT_EQ(file_.errorCode(), err::kFileNotOpen);
  EXPECT_FALSE(file_.rewrite(rec("A")));
  EXPECT_FALSE(file_.remove());
  EXPECT_EQ(file_.errorText(), "FILE NOT OPEN");
  file_.set();
  EXPECT_EQ(file_.errorCode(), err::kFileNotOpen);
  EXPECT_TRUE(file_.eof());
  EXPECT_TRUE(file_.bof());
  EXPECT_EQ(r, "kept");
}

TEST_F(RecordFileTest, WrongRecordLengthIsRefused) {
  ASSERT_TRUE(file_.create());
  EXPECT_FALSE(file_.add("short"));
  EXPECT_EQ(file_.errorCode(), err::kInvalidData);
  EXPECT_EQ(forward(file_).size(), 0u);
}

// A record changed behind the service's back (another program, the sqlite3 shell) is refused
// by every read that meets it, in both directions, without a scan at open: the caller's
// record, the current record and the position stay, and skip() steps over it.
TEST_F(RecordFileTest, DamagedRecordFailsEachReadThatMeetsItWith91) {
  struct Damage {
    const char* name;
    std::string sql;  // applied to record 2, "Bravo"
    std::vector<std::string> forwardBefore, forwardAfter;  // read before it and after skipping it
    bool buildRepairs;
  };
  const Damage damages[] = {
      {"one byte short",
       "PRAGMA ignore_check_constraints = ON; UPDATE records SET data = substr(data, 1, 11) WHERE recno = 2",
       {"Alpha"}, {"Charli"}, false},
      {"one byte long",
       "PRAGMA ignore_check_constraints = ON; UPDATE records SET data = data || x'00' WHERE recno = 2",
       {"Alpha"}, {"Charli"}, false},
      {"another description's key", "UPDATE records SET key = CAST('ZULU  ' AS BLOB) WHERE recno = 2",
       {"Alpha", "Charli"}, {}, true},
      {"its key without the padding", "UPDATE records SET key = CAST('BRAVO' AS BLOB) WHERE recno = 2",
       {"Alpha"}, {"Charli"}, true},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.name);
    ASSERT_TRUE(file_.create());
    addAll({"Alpha", "Bravo", "Charli"});
    ASSERT_TRUE(file_.close());
    rawSql("KEYED.DAT", d.sql);
    const std::string bytes = testing_support::readFile("KEYED.DAT");

    ASSERT_TRUE(file_.open()) << "open reads no record: " << file_.errorText();
    std::string r;
    ASSERT_TRUE(file_.fetch(1, r));
    EXPECT_FALSE(file_.fetch(2, r));
    EXPECT_EQ(file_.errorCode(), err::kDamagedRecord);
    EXPECT_EQ(file_.errorText(), "DAMAGED RECORD 2");
    EXPECT_EQ(r, rec("Alpha")) << "the caller's record is kept";
    EXPECT_EQ(file_.recordNumber(), 1);

    std::vector<std::string> seen;
    file_.set();
    while (file_.next(r)) seen.push_back(descriptionOf(r));
    EXPECT_EQ(file_.errorCode(), err::kDamagedRecord) << "not the end of the key";
    EXPECT_EQ(seen, d.forwardBefore);
    EXPECT_FALSE(file_.next(r)) << "the position stays before the damaged record";
    EXPECT_EQ(file_.errorText(), "DAMAGED RECORD 2");
    file_.skip(1);
    seen.clear();
    while (file_.next(r)) seen.push_back(descriptionOf(r));
    EXPECT_EQ(file_.errorCode(), err::kRecordNotAvailable);
    EXPECT_EQ(seen, d.forwardAfter);

    file_.set(rec("\xFF\xFF\xFF\xFF\xFF\xFF"));  // after the last key value
    while (file_.previous(r)) {
    }
    EXPECT_EQ(file_.errorCode(), err::kDamagedRecord) << "reading backward meets it too";
    ASSERT_TRUE(file_.close());

    // The rebuild computes every key afresh from the records, so only a wrong length stops it,
    // and then the file stays as it was.
    EXPECT_EQ(file_.build(), d.buildRepairs);
    if (d.buildRepairs) {
      EXPECT_EQ(forward(file_), (std::vector<std::string>{"Alpha", "Bravo", "Charli"}));
    } else {
      EXPECT_EQ(file_.errorCode(), err::kDamagedRecord);
      EXPECT_EQ(file_.errorText(), "DAMAGED RECORD 2");
      EXPECT_FALSE(file_.isOpen());
      EXPECT_EQ(testing_support::readFile("KEYED.DAT"), bytes);
      EXPECT_EQ(besides("KEYED.DAT"), std::vector<std::string>{}) << "the new file is removed";
    }
    ASSERT_TRUE(file_.close());
  }
}

// A file without a key (the defaults and system files) checks the length alone.
TEST_F(RecordFileTest, DamagedRecordOfAFileWithoutKey) {
  rt::RecordFile plain(kPlain);
  ASSERT_TRUE(plain.create());
  ASSERT_TRUE(plain.add("12345678") && plain.add("abcdefgh"));
  ASSERT_TRUE(plain.close());
  rawSql("PLAIN.DAT", "PRAGMA ignore_check_constraints = ON; UPDATE records SET data = x'' WHERE recno = 1");
  ASSERT_TRUE(plain.open());
  std::string r = "kept";
  EXPECT_FALSE(plain.fetch(1, r));
  EXPECT_EQ(plain.errorCode(), err::kDamagedRecord);
  EXPECT_EQ(r, "kept");
  EXPECT_TRUE(plain.fetch(2, r));
  EXPECT_EQ(r, "abcdefgh");
}

// Only a-z are folded, and the folded bytes compare raw: a blank description first, a space
// before letters, letters before '[' and '_', code page 437 letters after 'Z'.
TEST_F(RecordFileTest, KeyOrderIsFoldedByteOrder) {
  ASSERT_TRUE(file_.create());
  addAll({"zebra", "a_b", "Apple", "", "\x82" "clair", "AB", "a[c", "9lives", "ab_", "A B"});
  const std::vector<std::string> expected{"", "9lives", "A B", "AB", "ab_", "Apple", "a[c", "a_b", "zebra", "\x82" "clair"};
  EXPECT_EQ(forward(file_), expected);

  std::vector<std::string> backward;
  std::string highest(12, '\xFF'), r;
  file_.set(highest);
  while (!file_.bof() && file_.previous(r)) backward.push_back(descriptionOf(r));
  EXPECT_EQ(backward, std::vector<std::string>(expected.rbegin(), expected.rend()));

  // A buffer cleared to lowest values positions before every key, the blank one included.
  file_.set(std::string(12, '\0'));
  ASSERT_TRUE(file_.next(r));
  EXPECT_EQ(descriptionOf(r), "");
}

TEST_F(RecordFileTest, KeysDifferingOnlyInCaseAreDuplicates) {
  ASSERT_TRUE(file_.create());
  auto n = addAll({"Apple", "Pear"});
  EXPECT_FALSE(file_.add(rec("APPLE")));
  EXPECT_EQ(file_.errorCode(), err::kDuplicateKey);
  EXPECT_EQ(file_.errorText(), "CREATES DUPLICATE KEY");
  EXPECT_EQ(file_.recordNumber(), n[1]) << "a refused add changes nothing";

  // Rewriting to another record's key is refused and leaves both records as they were.
  std::string r;
  ASSERT_TRUE(file_.fetch(n[1], r));
  EXPECT_TRUE(file_.duplicate(rec("apple")));
  EXPECT_FALSE(file_.rewrite(rec("aPPle", "NEW.")));
  EXPECT_EQ(file_.errorCode(), err::kDuplicateKey);
  ASSERT_TRUE(file_.fetch(n[1], r));
  EXPECT_EQ(r, rec("Pear"));

  // A record keeps its own key in another case: not a duplicate of itself.
  ASSERT_TRUE(file_.fetch(n[0], r));
  EXPECT_FALSE(file_.duplicate(rec("APPLE")));
  EXPECT_TRUE(file_.rewrite(rec("APPLE", "NEW.")));
  ASSERT_TRUE(file_.fetch(n[0], r));
  EXPECT_EQ(r, rec("APPLE", "NEW."));
  EXPECT_EQ(forward(file_), (std::vector<std::string>{"APPLE", "Pear"}));
}

TEST_F(RecordFileTest, SetForms) {
  ASSERT_TRUE(file_.create());
  auto n = addAll({"B", "D", "F"});
  std::string r;

  file_.set();  // before the first: nothing for previous
  EXPECT_TRUE(file_.bof());
  EXPECT_FALSE(file_.eof());
  EXPECT_FALSE(file_.previous(r));
  EXPECT_NE(file_.errorText(), "");
  ASSERT_TRUE(file_.next(r));
  EXPECT_EQ(descriptionOf(r), "B");

  struct Case {
    std::string key;
    const char* next;      // "" = none
    const char* previous;
  } cases[] = {
      {"d", "D", "D"},  // an equal key value, in another case, is at the position both ways
      {"C", "D", "B"},
      {"A", "B", ""},
      {"G", "", "F"},
  };
  for (const Case& c : cases) {
    file_.set(rec(c.key));
    EXPECT_EQ(file_.eof(), std::string(c.next).empty()) << c.key;
    EXPECT_EQ(file_.bof(), std::string(c.previous).empty()) << c.key;
    r.clear();
    EXPECT_EQ(file_.next(r) ? descriptionOf(r) : "", c.next) << c.key;
    file_.set(rec(c.key));
    r.clear();
    EXPECT_EQ(file_.previous(r) ? descriptionOf(r) : "", c.previous) << c.key;
  }

  // set(record, number) is at that key value and number: next and previous both read it.
  file_.set(rec("D"), n[1]);
  ASSERT_TRUE(file_.next(r));
  EXPECT_EQ(file_.recordNumber(), n[1]);
  file_.set(rec("D"), n[1]);
  ASSERT_TRUE(file_.previous(r));
  EXPECT_EQ(file_.recordNumber(), n[1]);
  // A number beyond the one holding the key: next goes on to the following key value.
  file_.set(rec("D"), n[1] + 100);
  ASSERT_TRUE(file_.next(r));
  EXPECT_EQ(descriptionOf(r), "F");
}

TEST_F(RecordFileTest, NextPreviousAndSkipMoveFromTheLastRecordRead) {
  ASSERT_TRUE(file_.create());
  addAll({"E", "A", "C", "B", "D"});
  std::string r;
  file_.set();
  ASSERT_TRUE(file_.next(r));
  ASSERT_TRUE(file_.next(r));
  ASSERT_TRUE(file_.next(r));
  EXPECT_EQ(descriptionOf(r), "C");
  ASSERT_TRUE(file_.previous(r));
  EXPECT_EQ(descriptionOf(r), "B");

  // skip(-1) after reading B: the next read is B again; skip does not fetch.
  file_.skip(-1);
  EXPECT_EQ(descriptionOf(r), "B");
  ASSERT_TRUE(file_.next(r));
  EXPECT_EQ(descriptionOf(r), "B");

  file_.skip(2);  // from B over C and D
  ASSERT_TRUE(file_.next(r));
  EXPECT_EQ(descriptionOf(r), "E");
  EXPECT_TRUE(file_.eof());
  EXPECT_FALSE(file_.next(r));
  EXPECT_NE(file_.errorCode(), 0);
  EXPECT_NE(file_.errorText(), "");

  // skip(-1) from the first record leaves the position before the first.
  file_.set();
  ASSERT_TRUE(file_.next(r));
  EXPECT_EQ(descriptionOf(r), "A");
  file_.skip(-1);
  EXPECT_TRUE(file_.bof());
  EXPECT_FALSE(file_.eof());
  ASSERT_TRUE(file_.next(r));
  EXPECT_EQ(descriptionOf(r), "A");

  // Skipping past either end stops there.
  file_.skip(100);
  EXPECT_TRUE(file_.eof());
  ASSERT_TRUE(file_.previous(r));
  EXPECT_EQ(descriptionOf(r), "E");
  file_.skip(-100);
  EXPECT_TRUE(file_.bof());
  ASSERT_TRUE(file_.next(r));
  EXPECT_EQ(descriptionOf(r), "A");
}

TEST_F(RecordFileTest, WritesMakeTheRecordCurrentAndReadingGoesOnFromIt) {
  ASSERT_TRUE(file_.create());
  addAll({"A", "C", "E"});
  std::string r;
  ASSERT_TRUE(file_.add(rec("D")));
  ASSERT_TRUE(file_.next(r));
  EXPECT_EQ(descriptionOf(r), "E");

  // Rewriting C to G moves it in key order, and reading goes on from its new place.
  file_.set(rec("C"));
  ASSERT_TRUE(file_.next(r));
  ASSERT_TRUE(file_.rewrite(rec("G")));
  EXPECT_TRUE(file_.eof());
  ASSERT_TRUE(file_.previous(r));
  EXPECT_EQ(descriptionOf(r), "E");

  // Deleting the current record: next reads the one that followed it.
  file_.set(rec("D"));
  ASSERT_TRUE(file_.next(r));
  ASSERT_TRUE(file_.remove());
  EXPECT_EQ(file_.recordNumber(), 0);
  ASSERT_TRUE(file_.next(r));
  EXPECT_EQ(descriptionOf(r), "E");
  EXPECT_EQ(forward(file_), (std::vector<std::string>{"A", "E", "G"}));
}

TEST_F(RecordFileTest, FileWithoutKeyReadsInRecordNumberOrder) {
  rt::RecordFile plain(kPlain);
  ASSERT_TRUE(plain.create()) << plain.errorText();
  std::string r = "before";
  EXPECT_FALSE(plain.fetch(1, r));
  EXPECT_EQ(plain.errorCode(), err::kRecordNotFound);
  EXPECT_EQ(r, "before");
  ASSERT_TRUE(plain.add("ZZZZZZZZ"));
  EXPECT_EQ(plain.recordNumber(), 1);
  ASSERT_TRUE(plain.add("AAAAAAAA"));
  ASSERT_TRUE(plain.add("ZZZZZZZZ")) << "no key, so no duplicates";
  EXPECT_FALSE(plain.duplicate("ZZZZZZZZ"));
  std::vector<std::int32_t> order;
  plain.set();
  while (plain.next(r)) order.push_back(plain.recordNumber());
  EXPECT_EQ(order, (std::vector<std::int32_t>{1, 2, 3}));
  plain.set("AAAAAAAA", 2);
  ASSERT_TRUE(plain.previous(r));
  EXPECT_EQ(plain.recordNumber(), 2);
}

TEST_F(RecordFileTest, FileOfAnotherKindIsRefused) {
  rt::RecordFile plain(kPlain);
  ASSERT_TRUE(plain.create());
  ASSERT_TRUE(plain.close());
  rt::RecordFile asKeyed({"PLAIN.DAT", 12, kKeyed.applicationId, kKeyed.key});
  EXPECT_FALSE(asKeyed.open());
  EXPECT_EQ(asKeyed.errorCode(), err::kInvalidDataFile);
  // Same application id, other record length.
  rt::RecordFile longer({"PLAIN.DAT", 9, kPlain.applicationId, std::nullopt});
  EXPECT_FALSE(longer.open());
  EXPECT_EQ(longer.errorCode(), err::kInvalidDataFile);
  EXPECT_TRUE(plain.open());
}

TEST_F(RecordFileTest, MissingOrStaleKeyReports46AndBuildRepairsIt) {
  ASSERT_TRUE(file_.create());
  addAll({"b", "A", "c"});
  ASSERT_TRUE(file_.close());

  const char* damage[] = {
      "DROP INDEX records_key",
      "DROP INDEX records_key; CREATE INDEX records_key ON records(key)",
      "PRAGMA user_version = 0",
  };
  for (const char* sql : damage) {
    rawSql("KEYED.DAT", sql);
    EXPECT_FALSE(file_.open()) << sql;
    EXPECT_EQ(file_.errorCode(), err::kKeyMustBeRebuilt) << sql;
    EXPECT_EQ(file_.errorText(), "KEY FILE MUST BE REBUILT");
    EXPECT_FALSE(file_.isOpen());

    ASSERT_TRUE(file_.build()) << sql << ": " << file_.errorText();
    EXPECT_TRUE(file_.isOpen()) << "build leaves the file open";
    EXPECT_EQ(forward(file_), (std::vector<std::string>{"A", "b", "c"})) << sql;
    std::string r;
    ASSERT_TRUE(file_.fetch(2, r)) << "record numbers are kept";
    EXPECT_EQ(descriptionOf(r), "A");
    EXPECT_FALSE(file_.add(rec("B"))) << "the rebuilt key is unique again";
    EXPECT_EQ(file_.errorCode(), err::kDuplicateKey);
    ASSERT_TRUE(file_.close());
    ASSERT_TRUE(file_.open()) << file_.errorText();
    ASSERT_TRUE(file_.close());
  }
  EXPECT_EQ(besides("KEYED.DAT"), std::vector<std::string>{}) << "the new file and its journal are gone";
}

TEST_F(RecordFileTest, BuildMeetingEqualKeysFailsAndKeepsTheRecords) {
  ASSERT_TRUE(file_.create());
  addAll({"Apple", "Pear", "Plum"});
  ASSERT_TRUE(file_.close());
  // Record 3's data now says "APPLE" while its stored key still says "PLUM".
  rawSql("KEYED.DAT", "DROP INDEX records_key; UPDATE records SET data = x'" +
                          std::string("2323") + "4150504C4520" + "2E2E2E2E" + "' WHERE recno = 3");
  EXPECT_FALSE(file_.open());
  EXPECT_EQ(file_.errorCode(), err::kKeyMustBeRebuilt);
  EXPECT_FALSE(file_.build());
  EXPECT_EQ(file_.errorCode(), err::kDuplicateKey);
  EXPECT_NE(file_.errorText().find("records 1 and 3"), std::string::npos) << file_.errorText();
  EXPECT_FALSE(file_.isOpen());
  EXPECT_EQ(besides("KEYED.DAT"), std::vector<std::string>{});

  // The old file is as it was: still to be rebuilt, records all there.
  EXPECT_FALSE(file_.open());
  EXPECT_EQ(file_.errorCode(), err::kKeyMustBeRebuilt);
  rawSql("KEYED.DAT", "UPDATE records SET data = x'2323504C554D20202E2E2E2E' WHERE recno = 3");
  ASSERT_TRUE(file_.build()) << file_.errorText();
  EXPECT_EQ(forward(file_), (std::vector<std::string>{"Apple", "Pear", "PLUM"}));
}

TEST_F(RecordFileTest, CreateReplacesAnExistingFile) {
  ASSERT_TRUE(file_.create());
  addAll({"Old"});
  ASSERT_TRUE(file_.create()) << file_.errorText();
  EXPECT_TRUE(forward(file_).empty());
  ASSERT_TRUE(file_.close());
  ASSERT_TRUE(file_.open());
  EXPECT_TRUE(forward(file_).empty());
}

TEST_F(RecordFileTest, SecondInstanceIsRefused) {
  ASSERT_TRUE(file_.create());
  addAll({"Held"});

  rt::RecordFile second(kKeyed);
  EXPECT_FALSE(second.open());
  EXPECT_EQ(second.errorCode(), err::kAccessDenied);
  EXPECT_EQ(second.errorText(), "ACCESS DENIED");
  EXPECT_FALSE(second.create()) << "nor may another instance replace it";
  EXPECT_EQ(second.errorCode(), err::kAccessDenied);

  // Another process is refused as well.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    rt::RecordFile other(kKeyed);
    _exit(!other.open() && other.errorCode() == err::kAccessDenied ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  // The holder is unharmed by the refused attempts, and once it closes the file is free.
  std::string r;
  ASSERT_TRUE(file_.fetch(1, r)) << file_.errorText();
  EXPECT_TRUE(file_.add(rec("More"))) << file_.errorText();
  ASSERT_TRUE(file_.close());
  EXPECT_TRUE(second.open()) << second.errorText();
  EXPECT_EQ(forward(second), (std::vector<std::string>{"Held", "More"}));
}

TEST_F(RecordFileTest, ReadOnlyFileOrDirectoryIsRefused) {
  ASSERT_TRUE(file_.create());
  ASSERT_TRUE(file_.close());
  ASSERT_EQ(chmod("KEYED.DAT", 0444), 0);
  EXPECT_FALSE(file_.open());
  EXPECT_EQ(file_.errorCode(), err::kAccessDenied);
  ASSERT_EQ(chmod("KEYED.DAT", 0644), 0);

  ASSERT_EQ(chmod(".", 0555), 0);
  EXPECT_FALSE(file_.open());
  EXPECT_EQ(file_.errorCode(), err::kAccessDenied);
  ASSERT_EQ(chmod(".", 0755), 0);
  EXPECT_TRUE(file_.open()) << file_.errorText();
}

// Running out of descriptors, and a name the system cannot take.
TEST_F(RecordFileTest, TooManyOpenFilesAndOverlongName) {
  ASSERT_TRUE(file_.create());
  ASSERT_TRUE(file_.close());
  rt::RecordFile longName({std::string(300, 'N') + ".DAT", 12, kKeyed.applicationId, kKeyed.key});
  EXPECT_FALSE(longName.open());
  EXPECT_EQ(longName.errorCode(), err::kInvalidFilename);

  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  const int lowest = dup(0);  // the next descriptor number; the limit is set just below it
  ASSERT_GE(lowest, 0);
  close(lowest);
  rlimit tight = saved;
  tight.rlim_cur = static_cast<rlim_t>(lowest);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
  const bool opened = file_.open();
  const int code = file_.errorCode();
  setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_FALSE(opened);
  EXPECT_EQ(code, err::kTooManyOpenFiles);
  EXPECT_TRUE(file_.open()) << file_.errorText();
}

using Failed = rt::RecordFile::Replaced::Failed;

TEST_F(RecordFileTest, ReplaceAllLeavesOneRecordNumberedOne) {
  // Whatever stood there before: records of ours, no file at all, a file that is not ours.
  const std::vector<std::function<void()>> before = {
      [&] {
        ASSERT_TRUE(file_.create());
        addAll({"b", "A", "c"});
      },
      [] {},
      [&] { dir_.write("KEYED.DAT", std::string(4096, 'x')); },
  };
  for (std::size_t i = 0; i < before.size(); ++i) {
    SCOPED_TRACE(i);
    file_.close();
    std::filesystem::remove("KEYED.DAT");
    before[i]();
    const rt::RecordFile::Replaced replaced = file_.replaceAll(rec("New"));
    ASSERT_TRUE(replaced.ok()) << file_.errorText();
    EXPECT_TRUE(replaced.inPlace());
    EXPECT_TRUE(file_.isOpen());
    EXPECT_EQ(file_.errorCode(), 0);
    EXPECT_EQ(forward(file_), std::vector<std::string>{"New"});
    std::string r;
    ASSERT_TRUE(file_.fetch(1, r)) << file_.errorText();
    EXPECT_EQ(r, rec("New"));
    EXPECT_FALSE(file_.add(rec("NEW"))) << "the new file has its key";
    EXPECT_EQ(file_.errorCode(), err::kDuplicateKey);
    ASSERT_TRUE(file_.close());
    ASSERT_TRUE(file_.open()) << file_.errorText();
    EXPECT_EQ(forward(file_), std::vector<std::string>{"New"});
    EXPECT_EQ(besides("KEYED.DAT"), std::vector<std::string>{});
  }
}

TEST_F(RecordFileTest, ReplaceAllThatFailsLeavesTheRecords) {
  ASSERT_TRUE(file_.create());
  addAll({"Old", "Older"});
  struct Case {
    const char* what;
    std::function<bool(const std::string&)> refuse;  // SQLite's opens that fail
    std::string record;
    Failed failed;
    int code;
  };
  const Case cases[] = {
      {"record of the wrong length", nullptr, "short", Failed::Add, err::kInvalidData},
      {"the new file cannot be opened", [](const std::string& path) { return path.ends_with(".new"); }, rec("New"),
       Failed::Create, err::kAccessDenied},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rt::RecordFile::Replaced replaced;
    {
      SqliteOpens opens(c.refuse);
      replaced = file_.replaceAll(c.record);
    }
    EXPECT_EQ(replaced.failed, c.failed);
    EXPECT_FALSE(replaced.inPlace());
    EXPECT_EQ(file_.errorCode(), c.code) << file_.errorText();
    EXPECT_TRUE(file_.isOpen()) << "the file stays in use";
    EXPECT_EQ(forward(file_), (std::vector<std::string>{"Old", "Older"}));
    EXPECT_EQ(besides("KEYED.DAT"), std::vector<std::string>{}) << "the new file and its journal are removed";
  }
  ASSERT_TRUE(file_.replaceAll(rec("Last")).ok()) << file_.errorText();

  // A name that a file cannot be renamed over: the new file goes, what was there stays.
  rt::RecordFile folder({"FOLDER.DAT", 12, kKeyed.applicationId, kKeyed.key});
  std::filesystem::create_directory("FOLDER.DAT");
  dir_.write("FOLDER.DAT/keep", "x");
  EXPECT_EQ(folder.replaceAll(rec("New")).failed, Failed::Rename);
  EXPECT_EQ(folder.errorCode(), err::kOther);
  EXPECT_NE(folder.errorText().find("Cannot replace FOLDER.DAT"), std::string::npos) << folder.errorText();
  EXPECT_FALSE(folder.isOpen());
  EXPECT_EQ(besides("KEYED.DAT"), std::vector<std::string>{"FOLDER.DAT"});
  EXPECT_TRUE(dir_.exists("FOLDER.DAT/keep"));
}

// The new file is built beside the old one, in its folder, under a name of this process's
// own: what SQLite opens shows where.
TEST_F(RecordFileTest, ReplaceAllBuildsBesideTheFile) {
  std::filesystem::create_directory("sub.d");
  const std::string pid = std::to_string(::getpid());
  for (const std::string name : {"PLAIN.DAT", "sub.d/PLAIN", ".plain"}) {
    SCOPED_TRACE(name);
    rt::RecordFile f({name, kPlain.recordLength, kPlain.applicationId, std::nullopt});
    std::vector<std::string> opened;
    {
      SqliteOpens opens;
      ASSERT_TRUE(f.replaceAll("12345678").ok()) << f.errorText();
      opened = opens.paths;
    }
    // SQLite opens full paths: the file, the new one, their journals, the folder to sync.
    std::vector<std::filesystem::path> fresh;
    for (const std::string& path : opened)
      if (path.ends_with(".new")) fresh.emplace_back(path);
    ASSERT_EQ(fresh.size(), 1u) << testing::PrintToString(opened);
    const std::filesystem::path target = std::filesystem::absolute(name);
    EXPECT_EQ(fresh[0].parent_path(), target.parent_path());
    EXPECT_TRUE(fresh[0].filename().string().starts_with(target.filename().string() + "." + pid + "-")) << fresh[0];
    EXPECT_FALSE(std::filesystem::exists(fresh[0])) << "renamed over the file";
    std::string r;
    ASSERT_TRUE(f.fetch(1, r));
    EXPECT_EQ(r, "12345678");
  }
}

// A batch is one transaction: its writes are seen inside it and kept or undone together.
TEST_F(RecordFileTest, BatchCommitsOrUndoesItsWritesTogether) {
  ASSERT_TRUE(file_.create());
  const auto kept = addAll({"Kept", "Gone"});

  // Undone: adds, a rewrite and a remove, seen while the batch stands.
  ASSERT_TRUE(file_.begin()) << file_.errorText();
  EXPECT_TRUE(file_.inBatch());
  addAll({"New1", "New2"});
  std::string r;
  ASSERT_TRUE(file_.fetch(kept[0], r));
  EXPECT_TRUE(file_.rewrite(rec("Kept", "CHNG")));
  ASSERT_TRUE(file_.fetch(kept[1], r));
  EXPECT_TRUE(file_.remove());
  EXPECT_EQ(forward(file_), (std::vector<std::string>{"Kept", "New1", "New2"}));
  EXPECT_TRUE(file_.rollback());
  EXPECT_FALSE(file_.inBatch());
  EXPECT_EQ(file_.recordNumber(), 0);
  EXPECT_EQ(forward(file_), (std::vector<std::string>{"Gone", "Kept"}));
  ASSERT_TRUE(file_.fetch(kept[0], r));
  EXPECT_EQ(r, rec("Kept"));

  // A duplicate inside the batch fails alone; the writes around it commit.
  ASSERT_TRUE(file_.begin());
  addAll({"Third"});
  EXPECT_FALSE(file_.add(rec("KEPT")));
  EXPECT_EQ(file_.errorCode(), err::kDuplicateKey);
  EXPECT_TRUE(file_.inBatch());
  addAll({"Fourth"});
  ASSERT_TRUE(file_.commit()) << file_.errorText();
  EXPECT_FALSE(file_.inBatch());
  ASSERT_TRUE(file_.close());
  ASSERT_TRUE(file_.open());
  EXPECT_EQ(forward(file_), (std::vector<std::string>{"Fourth", "Gone", "Kept", "Third"}));

  // Closing with a batch open undoes it.
  ASSERT_TRUE(file_.begin());
  addAll({"Lost"});
  ASSERT_TRUE(file_.close());
  ASSERT_TRUE(file_.open());
  EXPECT_EQ(forward(file_), (std::vector<std::string>{"Fourth", "Gone", "Kept", "Third"}));
}

TEST_F(RecordFileTest, BatchMisuseIsRefused) {
  EXPECT_FALSE(file_.begin());
  EXPECT_EQ(file_.errorCode(), err::kFileNotOpen);
  ASSERT_TRUE(file_.create());
  EXPECT_FALSE(file_.commit());
  EXPECT_EQ(file_.errorText(), "no batch is open");
  EXPECT_TRUE(file_.rollback()) << "nothing to undo is no failure";
  ASSERT_TRUE(file_.begin());
  EXPECT_FALSE(file_.begin());
  EXPECT_EQ(file_.errorText(), "a batch is open already");
  EXPECT_TRUE(file_.inBatch()) << "the batch open before stays open";
  EXPECT_TRUE(file_.commit());
}

// A batch held open by a process that is killed is gone: the file has none of its writes.
TEST_F(RecordFileTest, BatchOfAKilledProcessLeavesNothing) {
  ASSERT_TRUE(file_.create());
  addAll({"Before"});
  ASSERT_TRUE(file_.close());
  int pipefd[2];
  ASSERT_EQ(pipe(pipefd), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    rt::RecordFile f(kKeyed);
    bool ok = f.open() && f.begin();
    for (int i = 0; ok && i < 50; ++i) ok = f.add(rec("B" + std::to_string(i)));
    const char c = ok ? 'y' : 'n';
    (void)!write(pipefd[1], &c, 1);
    for (;;) pause();
  }
  close(pipefd[1]);
  char ok = 0;
  ASSERT_EQ(read(pipefd[0], &ok, 1), 1);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  close(pipefd[0]);
  ASSERT_EQ(ok, 'y');

  ASSERT_TRUE(file_.open()) << file_.errorText();
  EXPECT_EQ(forward(file_), std::vector<std::string>{"Before"});
}

// The add has returned, so it is on disk: killing the process at once loses nothing.
TEST_F(RecordFileTest, CommittedAddSurvivesSigkill) {
  ASSERT_TRUE(file_.create());
  ASSERT_TRUE(file_.close());
  int pipefd[2];
  ASSERT_EQ(pipe(pipefd), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    rt::RecordFile f(kKeyed);
    char ok = (f.open() && f.add(rec("Kept"))) ? 'y' : 'n';
    (void)!write(pipefd[1], &ok, 1);
    for (;;) pause();
  }
  close(pipefd[1]);
  char ok = 0;
  ASSERT_EQ(read(pipefd[0], &ok, 1), 1);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  close(pipefd[0]);
  ASSERT_EQ(ok, 'y');

  ASSERT_TRUE(file_.open()) << file_.errorText();
  EXPECT_EQ(forward(file_), std::vector<std::string>{"Kept"});
}

}  // namespace
