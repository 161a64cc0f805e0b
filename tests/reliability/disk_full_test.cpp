// A disk that fills up under a write: the write fails with the full-disk text, and the file
// stays sound with every record written before it.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <iostream>
#include <map>
#include <string>

#include "data/files.h"
#include "runtime/record_file.h"
#include "tests/support/disk_full.h"
#include "tests/support/harness.h"

namespace {

using testing_support::DiskFull;
using testing_support::ScratchDir;

std::string scheme(const std::string& description) {
  std::string r = description;
  r.resize(305, '.');
  return r;
}

std::string integrity(const std::string& file) {
  sqlite3* db = nullptr;
  std::string result = "cannot open";
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &s, nullptr);
    result = sqlite3_step(s) == SQLITE_ROW ? reinterpret_cast<const char*>(sqlite3_column_text(s, 0))
                                           : sqlite3_errmsg(db);
    sqlite3_finalize(s);
  }
  sqlite3_close(db);
  return result;
}

std::map<std::int32_t, std::string> contents(rt::RecordFile& f) {
  std::map<std::int32_t, std::string> out;
  std::string r;
  f.set();
  while (f.next(r)) out[f.recordNumber()] = r;
  return out;
}

// For each number of writes the disk still takes, from none upwards, until an add gets
// through: every add that fails says the disk is full, and nothing earlier is lost.
TEST(DiskFull, FailedAddLeavesASoundFileWithEveryEarlierRecord) {
  ScratchDir dir;
  rt::RecordFile file(schemeFileKind());
  ASSERT_TRUE(file.create());
  std::map<std::int32_t, std::string> expected;
  for (int i = 0; i < 40; ++i) {
    ASSERT_TRUE(file.add(scheme("Scheme " + std::to_string(i))));
    expected[file.recordNumber()] = scheme("Scheme " + std::to_string(i));
  }

  int failedAdds = 0;
  bool gotThrough = false;
  for (long allowed = 0; allowed < 64 && !gotThrough; ++allowed) {
    const std::string record = scheme("Full disk " + std::to_string(allowed));
    bool added;
    {
      DiskFull full(allowed);
      added = file.add(record);
    }
    if (added) {
      gotThrough = true;
      expected[file.recordNumber()] = record;
    } else {
      ++failedAdds;
      EXPECT_EQ(file.errorCode(), rt::err::kOther) << allowed;
      EXPECT_EQ(file.errorText(), "database or disk is full") << allowed;
    }

    // The connection that met the full disk goes on working once there is room again.
    EXPECT_EQ(contents(file), expected) << allowed;
    const std::string probe = scheme("Probe " + std::to_string(allowed));
    ASSERT_TRUE(file.add(probe)) << allowed << ": " << file.errorText();
    ASSERT_TRUE(file.remove()) << file.errorText();

    ASSERT_TRUE(file.close());
    EXPECT_EQ(integrity("CRVG.DAT"), "ok") << allowed;
    ASSERT_TRUE(file.open()) << allowed << ": " << file.errorText();
    EXPECT_EQ(contents(file), expected) << allowed;
  }
  EXPECT_TRUE(gotThrough);
  EXPECT_GE(failedAdds, 3) << "the disk filled at several points of the write";
  std::cout << "full-disk points tried: " << failedAdds << " failed adds before one got through\n";
}

// Closing straight after the failure leaves nothing beside the file, not even a spent journal.
TEST(DiskFull, CloseAfterAFailedAddLeavesNoJournal) {
  ScratchDir dir;
  rt::RecordFile file(schemeFileKind());
  ASSERT_TRUE(file.create());
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(file.add(scheme("Scheme " + std::to_string(i))));
  ASSERT_TRUE(file.close());
  for (long allowed = 0; allowed < 64; ++allowed) {
    ASSERT_TRUE(file.open()) << allowed << ": " << file.errorText();
    bool added;
    {
      DiskFull full(allowed);
      added = file.add(scheme("Full disk " + std::to_string(allowed)));
    }
    ASSERT_TRUE(file.close());
    if (added) break;
    EXPECT_FALSE(dir.exists("CRVG.DAT-journal")) << allowed;
    EXPECT_EQ(integrity("CRVG.DAT"), "ok") << allowed;
  }
}

// A rewrite and a delete that meet the full disk change nothing.
TEST(DiskFull, FailedRewriteAndDeleteChangeNothing) {
  ScratchDir dir;
  rt::RecordFile file(schemeFileKind());
  ASSERT_TRUE(file.create());
  ASSERT_TRUE(file.add(scheme("Kept")));
  const std::int32_t recno = file.recordNumber();
  {
    DiskFull full(0);
    EXPECT_FALSE(file.rewrite(scheme("Changed")));
    EXPECT_EQ(file.errorText(), "database or disk is full");
    EXPECT_FALSE(file.remove());
    EXPECT_EQ(file.errorText(), "database or disk is full");
  }
  std::string r;
  ASSERT_TRUE(file.fetch(recno, r)) << file.errorText();
  EXPECT_EQ(r, scheme("Kept"));
  ASSERT_TRUE(file.close());
  EXPECT_EQ(integrity("CRVG.DAT"), "ok");
}

// A batch that meets the full disk at any point, in a write or in its commit, leaves the
// file with none of its records; once one gets through, with all of them.
TEST(DiskFull, BatchIsWholeOrNotThere) {
  ScratchDir dir;
  rt::RecordFile file(schemeFileKind());
  ASSERT_TRUE(file.create());
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(file.add(scheme("Scheme " + std::to_string(i))));
  const auto before = contents(file);
  ASSERT_TRUE(file.close());

  int failedBatches = 0;
  bool committed = false;
  for (long allowed = 0; allowed < 400 && !committed; allowed += 3) {
    ASSERT_TRUE(file.open()) << allowed << ": " << file.errorText();
    std::map<std::int32_t, std::string> expected = before;
    {
      DiskFull full(allowed);
      bool ok = file.begin();
      for (int i = 0; ok && i < 60; ++i) {
        ok = file.add(scheme("Batch " + std::to_string(i)));
        if (ok) expected[file.recordNumber()] = scheme("Batch " + std::to_string(i));
      }
      committed = ok && file.commit();
      if (!committed) {
        EXPECT_EQ(file.errorText(), "database or disk is full") << allowed;
        EXPECT_TRUE(file.rollback());
        ++failedBatches;
      }
    }
    EXPECT_FALSE(file.inBatch());
    EXPECT_EQ(contents(file), committed ? expected : before) << allowed;
    ASSERT_TRUE(file.close());
    EXPECT_EQ(integrity("CRVG.DAT"), "ok") << allowed;
    ASSERT_TRUE(file.open());
    EXPECT_EQ(contents(file), committed ? expected : before) << allowed;
    ASSERT_TRUE(file.close());
  }
  EXPECT_TRUE(committed);
  EXPECT_GE(failedBatches, 3) << "the disk filled at several points of the batch";
}

// A key rebuild that runs out of room keeps the old file.
TEST(DiskFull, FailedBuildKeepsTheOldFile) {
  ScratchDir dir;
  rt::RecordFile file(schemeFileKind());
  ASSERT_TRUE(file.create());
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(file.add(scheme("Scheme " + std::to_string(i))));
  const auto before = contents(file);
  ASSERT_TRUE(file.close());
  {
    DiskFull full(3);
    EXPECT_FALSE(file.build());
    EXPECT_EQ(file.errorText(), "database or disk is full");
  }
  EXPECT_FALSE(dir.exists("CRVG.DAT.build"));
  ASSERT_TRUE(file.open()) << file.errorText();
  EXPECT_EQ(contents(file), before);
}

// A create that meets a full disk leaves no half-made file behind: the next open finds no file
// (and the next create can try again) rather than a file that reads as foreign.
TEST(DiskFull, FailedCreateLeavesNoFile) {
  ScratchDir dir;
  rt::RecordFile file(schemeFileKind());
  for (long allowed = 0; allowed < 64; ++allowed) {
    bool created;
    {
      DiskFull full(allowed);
      created = file.create();
    }
    if (created) break;
    EXPECT_EQ(file.errorText(), "database or disk is full") << allowed;
    EXPECT_FALSE(file.isOpen()) << allowed;
    EXPECT_FALSE(file.open()) << allowed;
    EXPECT_EQ(file.errorCode(), rt::err::kFileNotFound) << allowed << ": " << file.errorText();
  }
  ASSERT_TRUE(file.open()) << file.errorText();
  EXPECT_EQ(contents(file).size(), 0u);
}

}  // namespace
