// A process replacing a file through rt::ReplaceFile, killed with SIGKILL at random moments:
// the file is always one whole version, the old one or the one under way, and beside it there
// is at most the killed process's own temporary.
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "runtime/posix_io.h"
#include "runtime/replace_file.h"
#include "tests/support/harness.h"
#include "tests/support/killed_child.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ScratchDir;

constexpr int kKills = 150;
constexpr const char* kTarget = "LISTING.TXT";

// Version n of the file: its number, then enough lines that a write takes several calls.
std::string version(unsigned long n) {
  std::string text = "version " + std::to_string(n) + "\r\n";
  const std::string line = "picture-" + std::to_string(n) + ".jpg\r\n";
  while (text.size() < (200u << 10)) text += line;
  return text;
}

// One report on the pipe, written atomically: 'I' about to replace, 'D' replaced, 'F' failed.
struct Report {
  char stage;
  unsigned long n;
  int error;
};
static_assert(sizeof(Report) < PIPE_BUF);

void send(int fd, char stage, unsigned long n, int error = 0) {
  const Report r{stage, n, error};
  (void)!write(fd, &r, sizeof r);
}

// The child: replaces the file for ever, each version in pieces, announced and acknowledged.
[[noreturn]] void replacer(int fd, unsigned long first) {
  for (unsigned long n = first;; ++n) {
    const std::string text = version(n);
    send(fd, 'I', n);
    rt::ReplaceFile file(kTarget);
    int error = file.made() ? 0 : file.error();
    for (std::size_t at = 0; error == 0 && at < text.size(); at += 4096)
      error = rt::writeAll(file.fd(), text.data() + at, std::min<std::size_t>(4096, text.size() - at));
    if (error == 0) error = file.commit();
    if (error != 0) {
      send(fd, 'F', n, error);
      _exit(3);
    }
    send(fd, 'D', n);
  }
}

TEST(KilledReplaceFile, TheFileIsOneWholeVersionAndOnlyItsTemporaryIsLeft) {
  ScratchDir dir;
  dir.write(kTarget, version(0));
  std::mt19937 rng(20250101);
  unsigned long held = 0;  // the version the file holds
  unsigned long next = 1;
  int failures = 0, leftovers = 0, pendingDone = 0, pendingNotDone = 0;
  const auto started = std::chrono::steady_clock::now();

  for (int round = 0; round < kKills && failures == 0; ++round) {
    const unsigned long first = next;
    next += 1000000;
    const testing_support::KilledChild killed = testing_support::runAndKill(
        [first](int fd) { replacer(fd, first); }, std::chrono::microseconds(rng() % 50000));
    ASSERT_EQ(killed.reports.size() % sizeof(Report), 0u);
    ASSERT_TRUE(WIFSIGNALED(killed.status)) << "the replacer stopped by itself: " << killed.status;

    std::optional<unsigned long> pending;
    for (std::size_t at = 0; at < killed.reports.size(); at += sizeof(Report)) {
      Report r;
      std::memcpy(&r, killed.reports.data() + at, sizeof r);
      ASSERT_NE(r.stage, 'F') << "kill " << round << ": " << std::strerror(r.error);
      if (r.stage == 'I') {
        pending = r.n;
      } else {
        held = r.n;
        pending.reset();
      }
    }

    const std::string now = dir.read(kTarget);
    const bool asItWas = now == version(held);
    const bool replaced = pending && now == version(*pending);
    if (!asItWas && !replaced) {
      ++failures;
      ADD_FAILURE() << "kill " << round << ": the file is neither version " << held << " nor the one under way ("
                    << now.size() << " bytes: " << now.substr(0, 20) << ")";
    }
    if (pending) ++(replaced ? pendingDone : pendingNotDone);
    if (replaced) held = *pending;

    // Beside it: nothing, or one temporary of the killed process, which nobody else removes.
    std::vector<std::string> beside;
    for (const auto& e : fs::directory_iterator(dir.path()))
      if (e.path().filename() != kTarget) beside.push_back(e.path().filename().string());
    if (beside.size() > 1) {
      ++failures;
      ADD_FAILURE() << "kill " << round << ": " << beside.size() << " files beside the target";
    }
    for (const std::string& name : beside) {
      const bool temporary =
          name.starts_with(std::string(kTarget) + "." + std::to_string(killed.pid) + "-") && name.ends_with(".new");
      EXPECT_TRUE(temporary) << "kill " << round << ": not a temporary of the killed replacer: " << name;
      ++leftovers;
      fs::remove(dir.path() / name);
    }
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::cout << "kills: " << kKills << ", replacements under way kept/lost: " << pendingDone << "/" << pendingNotDone
            << ", temporaries left by a kill: " << leftovers << ", failures: " << failures << ", seconds: " << seconds
            << "\n";
  EXPECT_EQ(failures, 0);
  // Some kills must have landed on each side of a rename, and some inside a write.
  EXPECT_GT(pendingDone, 0) << "no kill landed after a rename the replacer had not yet reported";
  EXPECT_GT(pendingNotDone, 0) << "no kill landed before a rename";
  EXPECT_GT(leftovers, 0) << "no kill landed while a temporary was being written";
}

}  // namespace
