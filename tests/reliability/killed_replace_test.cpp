// A process replacing a file's records by one record, killed with SIGKILL at random moments:
// the file always opens and holds either what it held before or the one new record, never a
// mix of the two and never nothing.
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <string>

#include "data/files.h"
#include "runtime/record_file.h"
#include "tests/support/harness.h"
#include "tests/support/killed_child.h"

namespace {

using testing_support::ScratchDir;
using Contents = std::map<std::int32_t, std::string>;
using Failed = rt::RecordFile::Replaced::Failed;

constexpr int kKills = 150;
const rt::RecordFileKind kKind = systemFileKind();
constexpr std::size_t kLength = 390;

// One report on the pipe, small enough to be written atomically.
struct Report {
  char stage;  // 'I' about to replace, 'D' replaced, 'F' failed
  char data[kLength];
};
static_assert(sizeof(Report) < PIPE_BUF);

void send(int fd, char stage, const std::string& data) {
  Report m{};
  m.stage = stage;
  std::memcpy(m.data, data.data(), std::min(data.size(), kLength));
  (void)!write(fd, &m, sizeof m);
}

std::string recordNumbered(unsigned long n) {
  std::string r = "replacement " + std::to_string(n);
  r.resize(kLength, static_cast<char>('a' + n % 26));
  return r;
}

// The child: replaces the records for ever, each time by a record of its own, announced before
// and acknowledged after. A replacement that fails is reported and ends the child.
[[noreturn]] void replacer(int fd, unsigned long first) {
  rt::RecordFile f(kKind);
  f.open();  // it may not open: a replacement does without
  for (unsigned long n = first;; ++n) {
    const std::string r = recordNumbered(n);
    send(fd, 'I', r);
    const rt::RecordFile::Replaced replaced = f.replaceAll(r);
    if (!replaced.ok()) {
      send(fd, 'F', f.errorText());
      _exit(3);
    }
    send(fd, 'D', r);
  }
}

std::optional<Contents> contents() {
  rt::RecordFile f(kKind);
  if (!f.open()) return std::nullopt;
  Contents c;
  std::string r;
  f.set();
  while (f.next(r)) c[f.recordNumber()] = r;
  return c;
}

TEST(KilledReplace, FileHoldsTheOldRecordsOrTheOneNewRecord) {
  ScratchDir dir;
  Contents model;
  {
    rt::RecordFile f(kKind);
    ASSERT_TRUE(f.create());
    for (unsigned long n : {900001, 900002, 900003}) {
      ASSERT_TRUE(f.add(recordNumbered(n)));
      model[f.recordNumber()] = recordNumbered(n);
    }
  }
  std::mt19937 rng(20240612);
  int failures = 0, pendingDone = 0, pendingNotDone = 0;
  long acknowledged = 0;
  unsigned long next = 0;
  const auto started = std::chrono::steady_clock::now();

  for (int round = 0; round < kKills; ++round) {
    const unsigned long first = next;
    next += 1000000;  // records no other round uses
    const testing_support::KilledChild killed = testing_support::runAndKill(
        [first](int fd) { replacer(fd, first); }, std::chrono::microseconds(rng() % 50000));
    const std::string& received = killed.reports;
    ASSERT_EQ(received.size() % sizeof(Report), 0u);

    std::optional<std::string> pending;
    for (std::size_t at = 0; at < received.size(); at += sizeof(Report)) {
      Report m;
      std::memcpy(&m, received.data() + at, sizeof m);
      ASSERT_NE(m.stage, 'F') << "kill " << round << ": " << std::string(m.data, strnlen(m.data, kLength));
      if (m.stage == 'I') {
        pending = std::string(m.data, kLength);
      } else {
        model = {{1, std::string(m.data, kLength)}};
        ++acknowledged;
        pending.reset();
      }
    }
    ASSERT_TRUE(WIFSIGNALED(killed.status)) << "the replacer stopped by itself: " << killed.status;

    const std::optional<Contents> actual = contents();
    if (!actual) {
      ++failures;
      ADD_FAILURE() << "kill " << round << ": the file does not open";
      break;
    }
    const bool asItWas = *actual == model;
    const bool replaced = pending && *actual == Contents{{1, *pending}};
    if (!asItWas && !replaced) {
      ++failures;
      ADD_FAILURE() << "kill " << round << ": the file holds " << actual->size() << " records, neither what it held ("
                    << model.size() << ") nor the one new record";
    }
    if (pending) ++(replaced ? pendingDone : pendingNotDone);
    model = *actual;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::cout << "kills: " << kKills << ", acknowledged replacements: " << acknowledged
            << ", replacements under way kept/lost: " << pendingDone << "/" << pendingNotDone
            << ", failures: " << failures << ", seconds: " << seconds << "\n";
  EXPECT_EQ(failures, 0);
  // A loaded machine may finish few replacements between kills; some must be finished.
  EXPECT_GT(acknowledged, 0) << "no replacement was ever finished";
  EXPECT_GT(pendingDone, 0) << "no kill landed after a rename the replacer had not yet reported";
  EXPECT_GT(pendingNotDone, 0) << "no kill landed before a rename";
}

}  // namespace
