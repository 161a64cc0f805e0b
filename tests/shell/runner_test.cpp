// The command runner: text forms, external programs started without a shell, the terminal and
// the signals handed over while a program runs, and programs that cannot start.
#include "shell/runner.h"

#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/harness.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Program;
using testing_support::ScratchDir;

// Each case checks that a builder fills the separate fields and the one-line text from the same
// input. For a launch, trailing blanks are cut from the program and its argument, and an argument
// of blanks alone is dropped: "viewer" with three blanks gives no args and the text "viewer".
// Blanks and quotes inside an argument stay bare in the text, so the text cannot be split back
// into args.
TEST(Runner, TextForms) {
  struct Case {
    shell::Command command;
    std::string program;
    std::vector<std::string> args;
    std::string outputFile;
    std::string text;
  };
  // The search root is shared by the whole process and goes into a command when searchCommand
  // builds it, so it must be set before the table below is built.
  shell::setSearchRoot("/");
  const std::vector<Case> cases = {
      {shell::listingCommand("pics/*.JPG"), "DIR", {"pics/*.JPG"}, "CIN.TXT", "DIR pics/*.JPG /O /B > CIN.TXT"},
      {shell::listingCommand("*.JPG"), "DIR", {"*.JPG"}, "CIN.TXT", "DIR *.JPG /O /B > CIN.TXT"},
      {shell::searchCommand("IEXPLORE.EXE"), "LS", {"/", "IEXPLORE.EXE"}, "CFIND.TXT",
       "LS /IEXPLORE.EXE /S /F  /O > CFIND.TXT"},
      {shell::launchCommand("/usr/bin/browser   ", "/home/me/PAGE.HTM   "), "/usr/bin/browser",
       {"/home/me/PAGE.HTM"}, "", "/usr/bin/browser /home/me/PAGE.HTM"},
      {shell::launchCommand("viewer", "a page; $(x) \"q\""), "viewer", {"a page; $(x) \"q\""}, "",
       "viewer a page; $(x) \"q\""},
      {shell::launchCommand("viewer", "   "), "viewer", {}, "", "viewer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.command.program, c.program);
    EXPECT_EQ(c.command.args, c.args);
    EXPECT_EQ(c.command.outputFile, c.outputFile);
    EXPECT_EQ(c.command.text, c.text);
  }

  // A root other than "/" gets a separator before the name in the text, while "/" itself must not
  // be doubled: "/" gives "/IEXPLORE.EXE" and "/tmp/tree" gives "/tmp/tree/OPERA.EXE". The args
  // keep root and name apart in both cases.
  shell::setSearchRoot("/tmp/tree");
  EXPECT_EQ(shell::searchRoot(), "/tmp/tree");
  const shell::Command search = shell::searchCommand("OPERA.EXE");
  EXPECT_EQ(search.args, (std::vector<std::string>{"/tmp/tree", "OPERA.EXE"}));
  EXPECT_EQ(search.text, "LS /tmp/tree/OPERA.EXE /S /F  /O > CFIND.TXT");
  // Put back because later tests in this process would otherwise build their searches on this
  // root.
  shell::setSearchRoot("/");
}

// A fake program of the tests: writes each argument in brackets to args.txt in the current
// directory and one line to its standard output. It uses only the interpreter's own commands.
std::string writeFake(const ScratchDir& dir, const std::string& name, const std::string& body) {
  dir.write(name, "#!/bin/sh\n" + body);
  const fs::path p = dir.path() / name;
  // Replaces the whole mode with 0700, so the script is executable and closed to group and others
  // whatever the umask was.
  fs::permissions(p, fs::perms::owner_all);
  return p.string();
}

// The quoted "$@" keeps each argument one word, so a split or joined argument shows in the
// brackets. The loop's redirection creates args.txt even when there are no arguments, which makes
// the file's absence proof that the program never ran.
const char* kRecordArgs = "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > args.txt\necho to-stdout\n";

TEST(Runner, ArgumentsArriveUnchangedAndRunNothing) {
  ScratchDir dir;
  Program program;
  const std::string fake = writeFake(dir, "fake", kRecordArgs);
  // Most of these would leave a by-* file if a shell parsed them; "*" would turn into the names in
  // the scratch directory, and the quotes would be eaten.
  const std::vector<std::string> args = {"two words",  "semi;colon && touch by-and", "$(touch by-subst)",
                                         "`touch by-backtick`", "quo\"te 'single'", "> by-redirect", "*"};

  // The text "shown" has nothing in common with the program or its arguments, so the run can only
  // pass if it is started from the fields and not from the text.
  shell::Command resident{fake, args, "out.txt", "shown"};
  EXPECT_TRUE(shell::runResident(resident).ok());
  std::string expected;
  for (const std::string& a : args) expected += "[" + a + "]\n";
  EXPECT_EQ(dir.read("args.txt"), expected);
  EXPECT_EQ(dir.read("out.txt"), "to-stdout\n");

  // Without this the next check could pass on the file the first run left.
  fs::remove(dir.path() / "args.txt");
  const std::string page = "http://host/a b;$(touch by-page)\"x\".htm";
  EXPECT_TRUE(shell::runSwapped(shell::launchCommand(fake, page)).ok());
  EXPECT_EQ(dir.read("args.txt"), "[" + page + "]\n");
  // Two programs ran but only one hand-over is counted: runSwapped gives the terminal away,
  // runResident keeps it.
  EXPECT_EQ(program.term().suspends(), 1);

  for (const char* made : {"by-and", "by-subst", "by-backtick", "by-redirect", "by-page"})
    EXPECT_FALSE(dir.exists(made)) << made << " was created: something ran through a shell";
}

TEST(Runner, LongCommandArrivesWhole) {
  ScratchDir dir;
  Program program;
  const std::string fake = writeFake(dir, "fake", kRecordArgs);
  // Sizes the page so that program, one blank and page make 130 characters, with 9 for
  // "/PAGE.HTM". A program path of 28 characters leaves 92 for the filler: 28 + 1 + 92 + 9 = 130.
  // The path has to stay under 120 characters, since the subtraction is unsigned.
  const std::string page = std::string(130 - fake.size() - 1 - 9, 'p') + "/PAGE.HTM";
  const shell::Command command = shell::launchCommand(fake, page);
  ASSERT_EQ(command.text.size(), 130u);
  EXPECT_TRUE(shell::runSwapped(command).ok());
  EXPECT_EQ(dir.read("args.txt"), "[" + page + "]\n");
}

// This is the type a signal handler may portably write while ordinary code reads it.
volatile sig_atomic_t interrupted = 0;
void onInterrupt(int) { interrupted = 1; }

TEST(Runner, SwappedChildGetsDefaultSignalsWhileWeIgnoreInterrupts) {
  ScratchDir dir;
  Program program;
  // The child reports its ignored and blocked signals, then interrupts us as Ctrl-C would.
  const std::string fake = writeFake(dir, "signals",
                                     "while IFS= read -r l; do case $l in SigIgn*|SigBlk*) echo \"$l\";; esac; "
                                     "done < /proc/$$/status > sig.txt\nkill -INT $PPID\nkill -QUIT $PPID\n");

  struct sigaction mine {}, before {}, pipeBefore {};
  mine.sa_handler = onInterrupt;
  sigemptyset(&mine.sa_mask);
  sigaction(SIGINT, &mine, &before);
  // A caught signal falls back to its default across exec by itself, but an ignored one stays
  // ignored. Ignoring SIGPIPE therefore tests that the runner resets it for the child.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &pipeBefore);
  // The blocked mask is also inherited across exec, so SIGUSR1 would appear in the child's SigBlk
  // line unless the runner clears the mask.
  sigset_t usr1, oldMask;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &usr1, &oldMask);
  interrupted = 0;

  const shell::RunResult result = shell::runSwapped(shell::launchCommand(fake, ""));

  // The handler left by the runner is read before the test restores the earlier one, or the later
  // comparison would see the wrong handler. The restoring comes before the expectations so that a
  // failed ASSERT cannot leave these settings to other tests.
  struct sigaction after {};
  sigaction(SIGINT, nullptr, &after);
  pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
  sigaction(SIGPIPE, &pipeBefore, nullptr);
  sigaction(SIGINT, &before, nullptr);

  EXPECT_TRUE(result.ok()) << result.exitStatus << " " << result.signal;
  EXPECT_EQ(interrupted, 0) << "the child's Ctrl-C reached us";
  EXPECT_EQ(after.sa_handler, &onInterrupt) << "our SIGINT handler was not put back";
  // Signals 1 to 31 all at their defaults, none blocked (the C library keeps its own
  // real-time signals above those).
  const std::string report = dir.read("sig.txt");
  ASSERT_EQ(report.rfind("SigBlk:\t", 0), 0u) << report;
  const std::size_t ign = report.find("SigIgn:\t");
  ASSERT_NE(ign, std::string::npos) << report;
  // Both labels are 8 characters long and are followed by 16 hexadecimal digits. Signal n is bit n
  // - 1, so a SIGPIPE (13) still ignored would show as 0x1000 in SigIgn, and the mask 0x7FFFFFFF
  // keeps signals 1 to 31.
  EXPECT_EQ(std::stoull(report.substr(8, 16), nullptr, 16), 0u) << report;
  EXPECT_EQ(std::stoull(report.substr(ign + 8, 16), nullptr, 16) & 0x7FFFFFFFull, 0u) << report;
  EXPECT_EQ(program.term().suspends(), 1);
}

TEST(Runner, ProgramThatCannotStartIsNamed) {
  ScratchDir dir;
  Program program;
  dir.write("plain.txt", "not a program");
  // Without any execute bit the start is refused even for root.
  fs::permissions(dir.path() / "plain.txt", fs::perms::owner_read | fs::perms::owner_write);
  struct Case {
    std::string program;
    std::string says;
  };
  const std::vector<Case> cases = {
      {(dir.path() / "missing-browser").string(), "not found"},
      {"no-such-program-on-the-path-xyz", "not found"},
      {(dir.path() / "plain.txt").string(), "not executable"},
      {dir.path().string(), "not executable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    const shell::Command launch = shell::launchCommand(c.program, "PAGE.HTM");
    // A prompt is passed but no key is scripted: a failed start must return without waiting for
    // one.
    const shell::RunResult result = shell::runSwapped(launch, "press a key");
    EXPECT_NE(result.startError, 0);
    EXPECT_FALSE(result.keyTaken) << "a start failure is answered on our own screen";
    const std::string notice = shell::failureLine(launch, result);
    EXPECT_NE(notice.find(c.says), std::string::npos) << notice;
    EXPECT_NE(notice.find(c.program), std::string::npos) << notice;
    EXPECT_EQ(notice.find('\n'), std::string::npos);
  }
  // One hand-over per case, so the terminal is handed over even when the start then fails.
  EXPECT_EQ(program.term().suspends(), 4);
}

// The check before a start answers as the start itself would have failed, except for a program
// someone else could change, which is named as not run; one that passes is started from the
// file that was checked.
TEST(Runner, CheckBeforeStartAnswersAsAFailedStartWould) {
  ScratchDir dir;
  const std::string fake = writeFake(dir, "fake", kRecordArgs);
  const std::string open = writeFake(dir, "open", kRecordArgs);
  // Group write is the only difference from "fake", so it alone accounts for the refusal.
  fs::permissions(open, fs::perms::group_write, fs::perm_options::add);
  dir.write("plain.txt", "not a program");
  // A link to itself never resolves, which gives ELOOP.
  fs::create_symlink("loop", dir.path() / "loop");
  const std::string d = dir.path().string();
  struct Case {
    std::string program;
    int startError;
    std::string line;  // "" when it may start
  };
  const std::vector<Case> cases = {
      {fake, 0, ""},
      {d + "/missing", ENOENT, "Program not found: " + d + "/missing"},
      {d + "/plain.txt/x", ENOTDIR, "Program not found: " + d + "/plain.txt/x"},
      {d + "/plain.txt", EACCES, "Program not executable: " + d + "/plain.txt"},
      {d, EACCES, "Program not executable: " + d},
      {d + "/loop", ELOOP, "Program could not start: " + d + "/loop (" + std::strerror(ELOOP) + ")"},
      {open, 0, "Not run: " + open + " can be changed by another user"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    shell::Command command = shell::launchCommand(c.program, "PAGE.HTM");
    // A pass returns no result and fills command.path; a refusal returns a result and leaves the
    // path empty. For the program others can change, startError is 0 and yet ok() is false, so
    // callers must not judge a refusal by startError alone.
    const std::optional<shell::RunResult> refused = shell::checkBeforeStart(command);
    ASSERT_EQ(refused.has_value(), !c.line.empty());
    if (refused) {
      EXPECT_EQ(refused->startError, c.startError);
      EXPECT_FALSE(refused->ok());
      EXPECT_EQ(shell::failureLine(command, *refused), c.line);
      EXPECT_EQ(command.path, "");
    } else {
      EXPECT_EQ(command.path, c.program);
    }
  }
}

TEST(Runner, HowTheProgramEndedReachesTheCallerAndAFailureIsAnsweredHandedOver) {
  ScratchDir dir;
  Program program;
  struct Case {
    std::string body;
    int exitStatus, signal;
    std::string line;
  };
  // A program killed by a signal has exit status 0, so the status alone would look like success.
  // These lines name the program without its folder, unlike those for a failed start.
  const std::vector<Case> cases = {
      {"exit 0\n", 0, 0, ""},
      {"exit 3\n", 3, 0, "ends ended with status 3"},
      {"kill -9 $$\n", 0, 9, "ends ended by signal 9"},
  };
  const std::string fake = writeFake(dir, "ends", "");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    writeFake(dir, "ends", c.body);
    const shell::Command command = shell::launchCommand(fake, "PAGE.HTM");

    const shell::RunResult resident = shell::runResident(command);
    EXPECT_EQ(resident.exitStatus, c.exitStatus);
    EXPECT_EQ(resident.signal, c.signal);
    EXPECT_EQ(shell::failureLine(command, resident), c.line);

    bool heldHandedOver = false;
    std::string held;
    // The snapshot is queued ahead of the key, so it records the terminal's state at the moment
    // the runner asks for that key.
    program.keys()
        .snapshot([&](const rt::ScriptTerminal& t) {
          heldHandedOver = t.handedOver();
          held = t.handedOverText();
        })
        .key('x');
    const shell::RunResult swapped = shell::runSwapped(command, "the prompt");
    EXPECT_EQ(swapped.exitStatus, c.exitStatus);
    EXPECT_EQ(swapped.signal, c.signal);
    EXPECT_EQ(swapped.keyTaken, !c.line.empty());
    EXPECT_FALSE(program.term().handedOver());
    if (c.line.empty()) {
      EXPECT_EQ(program.keys().keysLeft(), 1u) << "a program that succeeded left nothing to answer";
      // Uses up the unread key, which would otherwise answer the next case's prompt. The queued
      // snapshot also refers to locals of this pass of the loop and must not outlive them.
      program.keys().readKey();
    } else {
      EXPECT_TRUE(heldHandedOver) << "the key was asked for with the terminal taken back";
      EXPECT_EQ(held, c.line + "\nthe prompt");
    }
    // Without a prompt nothing waits, whatever the outcome.
    EXPECT_FALSE(shell::runSwapped(command).keyTaken);
  }
}

TEST(Runner, AFileActionThatFailsIsAStartFailure) {
  ScratchDir dir;
  Program program;
  const std::string fake = writeFake(dir, "fake", kRecordArgs);
  // The program exists, so ENOENT can only come from opening the output file in a folder that is
  // missing.
  const shell::RunResult result = shell::runResident({fake, {"x"}, "no-such-dir/out.txt", "shown"});
  EXPECT_EQ(result.startError, ENOENT);
  EXPECT_FALSE(dir.exists("args.txt")) << "the program ran without its output file";
}

// Counts the hand-overs, so a test can see the terminal taken back.
class HandOverCount : public rt::ScriptTerminal {
 public:
  void suspend() override { ++held; }
  void resume() override { --held; }
  // Back at zero when each suspend has been matched by a resume.
  int held = 0;  // how many hand-overs are still out
};

TEST(Runner, TerminalTakenBackWhenTheStartThrows) {
  Program program;
  HandOverCount terminal;
  rt::setTerminal(&terminal);
  // The guard is called inside runSwapped, so its exception leaves through the code that has to
  // give the terminal back.
  shell::setLaunchGuard([](const shell::Command&) -> bool { throw std::runtime_error("refused loudly"); });
  EXPECT_THROW(shell::runSwapped(shell::launchCommand("/nonexistent/viewer", "PAGE.HTM")), std::runtime_error);
  shell::setLaunchGuard(nullptr);
  EXPECT_EQ(terminal.held, 0) << "the terminal was left with the child";
  // The local terminal is destroyed before "program", so the shared pointer must be moved off it
  // here.
  rt::setTerminal(&program.term());
}

}  // namespace
