// Start-up where the record files cannot be had: a directory the user may not write, and a
// directory where another instance already holds the files. Each halts in the stop window with
// the error text, and the other instance goes on working.
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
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
using whole_program::stopShown;
using Outcome = Program::Outcome;

constexpr uid_t kNobody = 65534;

// A pipe carrying whole strings between the test and a forked child.
class Channel {
 public:
  Channel() {
    if (::pipe(fds_) != 0) fds_[0] = fds_[1] = -1;
  }
  ~Channel() {
    for (int fd : fds_)
      if (fd >= 0) ::close(fd);
  }
  void closeRead() { closeOne(0); }
  void closeWrite() { closeOne(1); }
  void send(const std::string& s) {
    const std::uint32_t n = static_cast<std::uint32_t>(s.size());
    writeAll(&n, sizeof n);
    writeAll(s.data(), s.size());
  }
  // "" with ok = false when the other end closed first.
  std::string receive(bool* ok = nullptr) {
    std::uint32_t n = 0;
    bool got = readAll(&n, sizeof n);
    std::string s(got ? n : 0, '\0');
    got = got && readAll(s.data(), s.size());
    if (ok) *ok = got;
    return s;
  }

 private:
  void closeOne(int i) {
    if (fds_[i] >= 0) ::close(fds_[i]);
    fds_[i] = -1;
  }
  void writeAll(const void* p, std::size_t n) {
    const char* c = static_cast<const char*>(p);
    while (n > 0) {
      const ssize_t w = ::write(fds_[1], c, n);
      if (w <= 0) return;
      c += w;
      n -= static_cast<std::size_t>(w);
    }
  }
  bool readAll(void* p, std::size_t n) {
    char* c = static_cast<char*>(p);
    while (n > 0) {
      const ssize_t r = ::read(fds_[0], c, n);
      if (r <= 0) return false;
      c += r;
      n -= static_cast<std::size_t>(r);
    }
    return true;
  }
  int fds_[2];
};

int waitFor(pid_t child) {
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// What a start of CORVIK10 showed: the stop window's message each time it came, the start-up
// line under it, how the run ended, and the scheme file's error text afterwards.
struct StartSeen {
  std::vector<std::string> stopRows;
  std::string statusRow;
  Outcome outcome = Outcome::Returned;
  std::string errorText;
};

// Starts the program with a script that goes on once in the stop window, then quits there.
StartSeen startAndQuit() {
  StartSeen seen;
  Program program;
  auto stop = [&seen](const rt::ScriptTerminal& t) {
    seen.stopRows.push_back(t.row(13));
    seen.statusRow = t.row(25);
  };
  program.keys().snapshot(stop).key(key::kEnter).snapshot(stop).key(key::kEsc);
  seen.outcome = program.run(CORVIK10);
  seen.errorText = CRVG.errorText();
  state::reset();
  return seen;
}

void sendSeen(Channel& out, const StartSeen& s) {
  out.send(std::to_string(static_cast<int>(s.outcome)));
  out.send(s.errorText);
  out.send(s.statusRow);
  out.send(std::to_string(s.stopRows.size()));
  for (const std::string& r : s.stopRows) out.send(r);
}

StartSeen receiveSeen(Channel& in) {
  StartSeen s;
  bool ok = false;
  const std::string outcome = in.receive(&ok);
  if (!ok) return s;
  s.outcome = static_cast<Outcome>(std::stoi(outcome));
  s.errorText = in.receive();
  s.statusRow = in.receive();
  const int rows = std::stoi(in.receive());
  for (int i = 0; i < rows; ++i) s.stopRows.push_back(in.receive());
  return s;
}

void expectHalt(const StartSeen& seen, const std::string& opening) {
  EXPECT_EQ(seen.outcome, Outcome::ProgramEnded);
  EXPECT_FALSE(seen.errorText.empty());
  const std::string shown = stopShown(opening + seen.errorText);
  ASSERT_EQ(seen.stopRows.size(), 2u) << "the stop window comes back after Enter";
  for (const std::string& row : seen.stopRows) EXPECT_NE(row.find(shown), std::string::npos) << row;
  EXPECT_NE(seen.statusRow.find("OPENING FILE: CRVG.DAT"), std::string::npos) << seen.statusRow;
}

// A first start in a directory that cannot be written: an unprivileged user in a directory
// of root's, and root in a directory marked read-only (which root could write, but a file made
// there would not open again).
TEST(Access, FirstStartInADirectoryThatCannotBeWrittenHalts) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to switch to an unprivileged user";
  struct Case {
    const char* who;
    mode_t mode;
    bool dropToNobody;
  };
  for (const Case& c : {Case{"an unprivileged user", 0755, true}, Case{"root, directory read-only", 0555, false}}) {
    SCOPED_TRACE(c.who);
    ScratchDir dir;
    const fs::path locked = dir.path() / "locked";
    fs::create_directory(locked);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(locked.c_str(), c.mode), 0);

    Channel results;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      results.closeRead();
      if (::chdir(locked.c_str()) != 0) ::_exit(10);
      if (c.dropToNobody && (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
                             ::setresuid(kNobody, kNobody, kNobody) != 0))
        ::_exit(11);
      shell::setSearchRoot(locked.string());
      sendSeen(results, startAndQuit());
      ::_exit(0);
    }
    results.closeWrite();
    const StartSeen seen = receiveSeen(results);
    const int status = waitFor(child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;

    expectHalt(seen, "Cannot Create CRVG.DAT - Error: ");
    EXPECT_TRUE(fs::is_empty(locked)) << "nothing may be left in the directory";
    ::chmod(locked.c_str(), 0755);
  }
}

// A second start where a first instance holds the files: refused at the first file, while the
// first instance keeps adding, and finds its records whole afterwards.
TEST(Access, SecondInstanceHaltsWhileTheFirstKeepsWorking) {
  ScratchDir dir;
  whole_program::seedFiles({"Alpha", "Bravo"});

  Channel requests, replies;
  const pid_t first = ::fork();
  ASSERT_GE(first, 0);
  if (first == 0) {
    requests.closeWrite();
    replies.closeRead();
    // The first instance: the three files open through the record-file service, as at start-up.
    bool opened = CRVG.open() && CDEF.open() && CSYS.open();
    replies.send(opened ? "ready" : "failed: " + CRVG.errorText() + CDEF.errorText() + CSYS.errorText());
    for (bool ok = true; ok;) {
      const std::string request = requests.receive(&ok);
      if (!ok || request == "quit") break;
      clear(CRV);
      CRV.DESCRIPTION = request;
      CRVG.fetch(0);
      replies.send(CRVG.add() ? "added" : "failed: " + CRVG.errorText());
    }
    state::reset();
    ::_exit(0);
  }
  requests.closeRead();
  replies.closeWrite();
  ASSERT_EQ(replies.receive(), "ready");
  requests.send("Charlie");
  EXPECT_EQ(replies.receive(), "added");

  const std::string before = dir.read("CRVG.DAT");
  shell::setSearchRoot(dir.path().string());
  const StartSeen seen = startAndQuit();
  shell::setSearchRoot("/");
  expectHalt(seen, "Cannot Open CRVG.DAT - Error: ");
  EXPECT_EQ(dir.read("CRVG.DAT"), before) << "the second instance changed the file";

  requests.send("Delta");
  EXPECT_EQ(replies.receive(), "added") << "the first instance stopped working";
  requests.send("quit");
  const int status = waitFor(first);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  EXPECT_EQ(whole_program::integrity("CRVG.DAT"), "ok");
  EXPECT_EQ(whole_program::storedSchemes(), (std::vector<std::string>{"Alpha", "Bravo", "Charlie", "Delta"}));
}

}  // namespace
