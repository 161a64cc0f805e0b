// A writer killed with SIGKILL at random moments: the file always opens sound and holds
// exactly what the writer had been told was committed (the write under way may or may not
// have happened).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "data/files.h"
#include "runtime/record_file.h"
#include "tests/support/harness.h"
#include "tests/support/killed_child.h"

namespace {

using testing_support::ScratchDir;
using Contents = std::map<std::int32_t, std::string>;

// Rounds of one writer run and one kill each; every round starts from the file the previous one
// left.
constexpr int kKills = 200;
constexpr std::size_t kLength = 305;

// One report on the pipe, small enough to be written atomically.
struct Report {
  char stage;  // 'I' about to write, 'D' done, 'F' could not open
  char op;     // 'A' add, 'R' rewrite, 'X' delete
  // Meaningful in a 'D' report, where it tells whether the call succeeded; an 'I' report sends it
  // as true.
  char ok;
  // Zero in the announcement of an add, whose number is not known until it is done; in an 'F'
  // report it carries the error code.
  std::int32_t recno;
  char data[kLength];
};
// A pipe write of at most PIPE_BUF bytes is not split, so a kill leaves whole reports and the
// parent can cut the stream by size.
static_assert(sizeof(Report) < PIPE_BUF);

std::string integrity(const std::string& file) {
  sqlite3* db = nullptr;
  std::string result = "cannot open";
  // Without SQLITE_OPEN_CREATE a missing file stays an error instead of becoming a new, empty and
  // therefore sound database.
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &s, nullptr);
    // The text belongs to the statement, so it is copied into result before the finalize below
    // releases it.
    result = sqlite3_step(s) == SQLITE_ROW ? reinterpret_cast<const char*>(sqlite3_column_text(s, 0))
                                           : sqlite3_errmsg(db);
    sqlite3_finalize(s);
  }
  sqlite3_close(db);
  return result;
}

// A journal that SQLite will roll back on the next open. While a connection holds its lock the
// journal stays between writes with a zeroed header, so only a non-zero first byte counts.
bool hotJournal(const char* name) {
  const int fd = open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  unsigned char first = 0;
  // An empty journal reads zero bytes and counts as cold, like a missing one.
  const bool hot = read(fd, &first, 1) == 1 && first != 0;
  close(fd);
  return hot;
}

// Descriptions from a small pool, in varying case, so that refused duplicates happen too.
std::string randomRecord(std::mt19937& rng) {
  static const char* const kWords[] = {"alpha", "beta", "gamma", "delta", "omega", "sigma", "kappa", "theta"};
  std::string d = kWords[rng() % 8];
  d += " " + std::to_string(rng() % 12);
  for (char& c : d)
    if (rng() % 2) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::string r = d;
  // The description fills the first 65 bytes, so "gamma 7" gets 58 blanks; the 240 random letters
  // after it tell apart records that share a description.
  r.resize(65, ' ');
  while (r.size() < kLength) r += static_cast<char>('a' + rng() % 26);
  return r;
}

void send(int fd, char stage, char op, bool ok, std::int32_t recno, const std::string& data) {
  // Zeroed first, so a short error text ends in zeros for strnlen and a delete carries no stray
  // bytes.
  Report m{};
  m.stage = stage;
  m.op = op;
  m.ok = ok ? 1 : 0;
  m.recno = recno;
  std::memcpy(m.data, data.data(), std::min(data.size(), kLength));
  (void)!write(fd, &m, sizeof m);
}

// The child: random writes for ever, each announced before and acknowledged after.
[[noreturn]] void writer(int fd, Contents known, unsigned seed) {
  std::mt19937 rng(seed);
  rt::RecordFile f(schemeFileKind());
  if (!f.open()) {
    send(fd, 'F', 0, false, f.errorCode(), f.errorText());
    // Waits for the kill instead of exiting, so the parent gets past its check for a signal and
    // shows the 'F' report's error text.
    for (;;) pause();
  }
  std::vector<std::int32_t> numbers;
  for (const auto& [n, d] : known) numbers.push_back(n);
  for (;;) {
    const unsigned dice = rng() % 10;
    // Below 20 records it adds every time, from 20 to 59 half the time (dice 0-4), and from 60 on
    // not at all. With 30 records, dice 5-7 rewrite and 8-9 delete.
    const bool grow = numbers.size() < 20 || (numbers.size() < 60 && dice < 5);
    std::string buffer;
    if (grow || numbers.empty()) {
      const std::string r = randomRecord(rng);
      send(fd, 'I', 'A', true, 0, r);
      f.fetch(0, buffer);
      const bool ok = f.add(r);
      // A refused add gives no number to remember, but is still acknowledged, with ok 0 and number
      // 0.
      if (ok) numbers.push_back(f.recordNumber());
      send(fd, 'D', 'A', ok, ok ? f.recordNumber() : 0, r);
    } else {
      const std::size_t pick = rng() % numbers.size();
      const std::int32_t n = numbers[pick];
      // The rewrite and remove below take no number: they act on the record fetched here. A known
      // number that cannot be fetched ends the child, which the parent sees as an exit without a
      // signal.
      if (!f.fetch(n, buffer)) _exit(3);
      if (dice < 8) {
        const std::string r = randomRecord(rng);
        send(fd, 'I', 'R', true, n, r);
        const bool ok = f.rewrite(r);
        send(fd, 'D', 'R', ok, n, r);
      } else {
        send(fd, 'I', 'X', true, n, "");
        const bool ok = f.remove();
        // Drops the number so that later picks find only records that still exist.
        if (ok) numbers.erase(numbers.begin() + static_cast<std::ptrdiff_t>(pick));
        send(fd, 'D', 'X', ok, n, "");
      }
    }
  }
}

void applyReport(Contents& c, const Report& m) {
  const std::string data(m.data, kLength);
  if (m.op == 'A' || m.op == 'R') c[m.recno] = data;
  if (m.op == 'X') c.erase(m.recno);
}

// Whether the file's contents are `model`, or `model` with the pending write done.
bool acceptable(const Contents& actual, const Contents& model, const std::optional<Report>& pending) {
  if (actual == model) return true;
  if (!pending) return false;
  const std::string data(pending->data, kLength);
  // A pending add was announced without its number, so it cannot be applied to the model. One
  // extra record under a new number is accepted if its bytes are the announced ones: model {1, 2}
  // allows {1, 2, 3} when 3 holds that data.
  if (pending->op == 'A') {
    if (actual.size() != model.size() + 1) return false;
    for (const auto& [n, d] : actual) {
      auto it = model.find(n);
      if (it == model.end()) {
        if (d != data) return false;
      } else if (it->second != d) {
        return false;
      }
    }
    return true;
  }
  // A rewrite or delete names its record, so it is applied to a copy and the whole contents
  // compared.
  Contents after = model;
  Report done = *pending;
  applyReport(after, done);
  return actual == after;
}

TEST(KilledWriter, CommittedWritesSurviveAndTheFileStaysSound) {
  ScratchDir dir;
  {
    rt::RecordFile f(schemeFileKind());
    ASSERT_TRUE(f.create());
  }
  // The fixed seed repeats the choices, but where each kill lands still depends on the machine.
  std::mt19937 rng(20240611);
  Contents model;
  int hotJournals = 0, failures = 0, pendingDone = 0, pendingNotDone = 0;
  long acknowledged = 0;
  const auto started = std::chrono::steady_clock::now();

  for (int round = 0; round < kKills; ++round) {
    const unsigned seed = static_cast<unsigned>(rng());
    const auto runFor = std::chrono::microseconds(rng() % 40000);
    const testing_support::KilledChild killed =
        testing_support::runAndKill([&](int fd) { writer(fd, model, seed); }, runFor);
    const int status = killed.status;
    const std::string& received = killed.reports;
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself: " << status;
    ASSERT_EQ(received.size() % sizeof(Report), 0u);

    std::optional<Report> pending;
    for (std::size_t at = 0; at < received.size(); at += sizeof(Report)) {
      Report m;
      std::memcpy(&m, received.data() + at, sizeof m);
      ASSERT_NE(m.stage, 'F') << "writer could not open: " << std::string(m.data, strnlen(m.data, kLength));
      if (m.stage == 'I') {
        // Stays set only if the kill came before the matching 'D', so at most the last
        // announcement is left open.
        pending = m;
      } else {
        // A refused write changes nothing in the model, yet counts as acknowledged.
        if (m.ok) applyReport(model, m);
        ++acknowledged;
        pending.reset();
      }
    }

    // Looked at before the open below, which would roll the journal back and hide it.
    if (hotJournal("CRVG.DAT-journal")) ++hotJournals;

    rt::RecordFile f(schemeFileKind());
    if (!f.open()) {
      ++failures;
      ADD_FAILURE() << "kill " << round << ": " << f.errorText();
      break;
    }
    Contents actual;
    std::string r;
    f.set();
    while (f.next(r)) actual[f.recordNumber()] = r;
    if (!acceptable(actual, model, pending)) {
      ++failures;
      ADD_FAILURE() << "kill " << round << ": the file holds " << actual.size() << " records, the writer was told "
                    << model.size();
    }
    if (pending && actual != model) ++pendingDone;
    // Also counts a pending write that was refused, such as a duplicate, since the contents look
    // the same.
    if (pending && actual == model) ++pendingNotDone;
    f.close();
    const std::string check = integrity("CRVG.DAT");
    if (check != "ok") {
      ++failures;
      ADD_FAILURE() << "kill " << round << ": integrity_check says " << check;
    }
    model = actual;  // the pending write, if it happened, is now known
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::cout << "kills: " << kKills << ", acknowledged writes: " << acknowledged
            << ", hot journals recovered: " << hotJournals << ", writes under way kept/lost: " << pendingDone << "/"
            << pendingNotDone << ", failures: " << failures << ", seconds: " << seconds << "\n";
  ::testing::Test::RecordProperty("kills", kKills);
  ::testing::Test::RecordProperty("hot_journals", hotJournals);
  ::testing::Test::RecordProperty("failures", failures);
  EXPECT_EQ(failures, 0);
  // Requires more than one acknowledged write per kill on average.
  EXPECT_GT(acknowledged, kKills) << "the writer did little between kills";
  EXPECT_GT(pendingDone + pendingNotDone, 0) << "no kill landed inside a write";
}

}  // namespace
