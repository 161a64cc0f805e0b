// The curses terminal on a pseudo-terminal: the bytes it sends to put the key modes on and to
// undo them, the signals it leaves to a child while the terminal is handed over, and the one
// key it takes then.
#include "runtime/curses_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace {

// Marks written by the child between the steps, so the parent can tell whose bytes are whose.
void mark(const std::string& text) {
  const std::string line = "{" + text + "}";
  if (::write(STDOUT_FILENO, line.data(), line.size()) < 0) _exit(90);
}

std::string disposition(int sig) {
  struct sigaction now {};
  sigaction(sig, nullptr, &now);
  return now.sa_handler == SIG_DFL ? "default" : now.sa_handler == SIG_IGN ? "ignored" : "caught";
}

// Runs `child` in a new process whose standard input and output are an 80 x 25
// pseudo-terminal with TERM=xterm-256color. `answer` sees the output so far and may write to
// the terminal's keyboard side; it returns true once it has written. Returns all the output.
std::string onPseudoTerminal(const std::function<void()>& child,
                             const std::function<bool(const std::string&, int)>& answer) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return "no pseudo-terminal";
  const std::string slaveName = ptsname(master);
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    const int slave = ::open(slaveName.c_str(), O_RDWR);
    if (slave < 0) _exit(91);
    ioctl(slave, TIOCSCTTY, 0);
    struct winsize size {};
    size.ws_row = 25;
    size.ws_col = 80;
    ioctl(slave, TIOCSWINSZ, &size);
    dup2(slave, STDIN_FILENO);
    dup2(slave, STDOUT_FILENO);
    ::close(slave);
    ::close(master);
    setenv("TERM", "xterm-256color", 1);
    child();
    std::fflush(stdout);
    _exit(0);
  }
  std::string out;
  bool answered = false;
  for (;;) {
    struct pollfd in {master, POLLIN, 0};
    if (::poll(&in, 1, 10000) <= 0) break;  // the child hangs: what there is shows the fault
    char buf[4096];
    const ssize_t n = ::read(master, buf, sizeof buf);
    if (n <= 0) break;  // the child has ended and closed its side
    out.append(buf, static_cast<std::size_t>(n));
    if (!answered) answered = answer(out, master);
  }
  ::close(master);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) out += "{child ended badly}";
  return out;
}

// The part of `out` between two marks.
std::string between(const std::string& out, const std::string& from, const std::string& to) {
  const std::size_t a = out.find("{" + from + "}");
  const std::size_t b = out.find("{" + to + "}");
  if (a == std::string::npos || b == std::string::npos || b < a) return "<marks missing>";
  return out.substr(a + from.size() + 2, b - a - from.size() - 2);
}

bool has(const std::string& haystack, const std::string& needle) { return haystack.find(needle) != std::string::npos; }

// Waits, a few seconds at most, until the program on the terminal has switched it to raw mode
// to read a key: one written before that would be flushed away by the switch. The master side
// reads the terminal's modes as the program set them.
bool programReadsRaw(int master) {
  for (int i = 0; i < 5000; ++i) {
    struct termios modes {};
    if (tcgetattr(master, &modes) == 0 && (modes.c_lflag & ICANON) == 0) return true;
    usleep(1000);
  }
  return false;
}

constexpr const char* kOn = "\x1b[>4;2m\x1b[>1u\x1b[?1h\x1b=";  // with xterm-256color's smkx
constexpr const char* kOff = "\x1b[>4m\x1b[<u";
constexpr const char* kKeypadOff = "\x1b[?1l\x1b>";  // its rmkx

TEST(CursesTerminal, KeyModesAreUndoneAsFoundAndCursesSignalsAreLeftToTheChild) {
  const std::string out = onPseudoTerminal(
      [] {
        mark("tstp " + disposition(SIGTSTP));
        {
          rt::CursesTerminal terminal;
          mark("started, tstp " + disposition(SIGTSTP));
          terminal.suspend();
          mark("handed over, tstp " + disposition(SIGTSTP) + ", winch " + disposition(SIGWINCH));
          terminal.resume();
          mark("taken back, tstp " + disposition(SIGTSTP));
          terminal.shutdown();
          mark("ended, tstp " + disposition(SIGTSTP) + ", winch " + disposition(SIGWINCH));
        }
      },
      [](const std::string&, int) { return true; });

  EXPECT_TRUE(has(out, "{tstp default}")) << out;
  EXPECT_TRUE(has(out, "{started, tstp caught}")) << "curses no longer catches SIGTSTP: this test sees nothing";
  EXPECT_TRUE(has(out, "{handed over, tstp default, winch default}")) << out;
  EXPECT_TRUE(has(out, "{taken back, tstp caught}")) << out;
  EXPECT_TRUE(has(out, "{ended, tstp default, winch default}")) << out;

  const std::string start = between(out, "tstp default", "started, tstp caught");
  const std::string handOver = between(out, "started, tstp caught", "handed over, tstp default, winch default");
  const std::string takeBack = between(out, "handed over, tstp default, winch default", "taken back, tstp caught");
  const std::string end = between(out, "taken back, tstp caught", "ended, tstp default, winch default");
  EXPECT_TRUE(has(start, kOn)) << testing::PrintToString(start);
  EXPECT_TRUE(has(takeBack, kOn)) << testing::PrintToString(takeBack);
  for (const std::string* undo : {&handOver, &end}) {
    EXPECT_TRUE(has(*undo, kOff)) << testing::PrintToString(*undo);
    EXPECT_GT(undo->rfind(kKeypadOff), undo->find(kOff)) << "the keypad is not left in numeric mode";
    EXPECT_FALSE(has(*undo, "\x1b[>4;0m")) << "modifyOtherKeys forced off instead of reset";
  }
  // Pushed once per take-over, popped once per give-back.
  const auto count = [&](const std::string& s) {
    std::size_t n = 0;
    for (std::size_t at = out.find(s); at != std::string::npos; at = out.find(s, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("\x1b[>1u"), 2u);
  EXPECT_EQ(count("\x1b[<u"), 2u);
}

// The buffer presented last is drawn again on the shell's screen when the terminal is handed
// over: after curses has left its own screen, the shell's is cleared and the cells go on it in
// their colours, with the cursor under the last row that shows anything.
TEST(CursesTerminal, TheScreenPresentedStaysInViewWhileHandedOver) {
  const std::string out = onPseudoTerminal(
      [] {
        rt::CursesTerminal terminal;
        rt::CellBuffer cells;
        cells.fill({' ', 0x1F});
        const std::string prompt = "On Return from Process";
        for (std::size_t i = 0; i < prompt.size(); ++i)
          cells.at(13, 10 + static_cast<int>(i)).ch = static_cast<std::uint8_t>(prompt[i]);
        terminal.present(cells, {});
        mark("presented");
        terminal.suspend();
        mark("handed over");
        terminal.resume();
        terminal.shutdown();
      },
      [](const std::string&, int) { return true; });
  const std::string handOver = between(out, "presented", "handed over");
  const std::size_t leftCurses = handOver.find("\x1b[?1049l");  // xterm-256color's rmcup
  const std::size_t cleared = handOver.find("\x1b[H\x1b[2J");   // its clear
  ASSERT_NE(leftCurses, std::string::npos) << testing::PrintToString(handOver);
  ASSERT_NE(cleared, std::string::npos) << testing::PrintToString(handOver);
  EXPECT_LT(leftCurses, cleared) << "drawn on the shell's screen, not on the one curses leaves";
  EXPECT_GT(handOver.find("\x1b[13;1H", cleared), cleared) << testing::PrintToString(handOver);
  EXPECT_GT(handOver.find("On Return from Process", cleared), cleared);
  EXPECT_GT(handOver.find("\x1b[44m", cleared), cleared) << "white on blue";
  EXPECT_TRUE(handOver.ends_with("\x1b[14;1H")) << testing::PrintToString(handOver.substr(handOver.size() - 40));
}

TEST(CursesTerminal, AKeyTakenWhileHandedOverTakesAllItsBytesAndLeavesTheShellModes) {
  const std::string out = onPseudoTerminal(
      [] {
        struct termios before {};
        tcgetattr(STDIN_FILENO, &before);
        rt::CursesTerminal terminal;
        terminal.suspend();
        struct termios shell {};
        tcgetattr(STDIN_FILENO, &shell);
        const int key = terminal.keyWhileHandedOver({"viewer ended with status 3", "press a key"});
        struct termios after {};
        tcgetattr(STDIN_FILENO, &after);
        // Nothing of the arrow's sequence is left for the next reader.
        const int flags = fcntl(STDIN_FILENO, F_GETFL);
        fcntl(STDIN_FILENO, F_SETFL, flags | O_NONBLOCK);
        char rest[16];
        const ssize_t left = ::read(STDIN_FILENO, rest, sizeof rest);
        fcntl(STDIN_FILENO, F_SETFL, flags);
        mark("key " + std::to_string(key) + ", left " + std::to_string(left > 0 ? left : 0) + ", modes " +
             (after.c_lflag == shell.c_lflag && after.c_lflag == before.c_lflag ? "kept" : "changed"));
        terminal.resume();
      },
      [](const std::string& sofar, int master) {
        if (!has(sofar, "press a key")) return false;
        if (!programReadsRaw(master)) return true;  // nothing sent: the marks below show it
        return ::write(master, "\x1b[B", 3) == 3;
      });
  std::string lines = out;  // the shell's modes may turn our CR LF into CR CR LF
  std::erase(lines, '\r');
  EXPECT_TRUE(has(lines, "\nviewer ended with status 3\npress a key{")) << testing::PrintToString(out);
  EXPECT_TRUE(has(out, "{key 27, left 0, modes kept}")) << testing::PrintToString(out);
}

}  // namespace
