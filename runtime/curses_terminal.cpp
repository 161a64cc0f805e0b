// Curses terminal: whole-buffer drawing through ncursesw, keys from raw bytes, and the restore paths.
#include "runtime/curses_terminal.h"

// Function forms only: the stdscr macros (timeout, erase, refresh, ...) would clash with members.
#define NCURSES_NOMACROS
#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/cp437.h"
#include "runtime/posix_io.h"

namespace rt {
namespace {

constexpr int kEscGapMs = 30;

// Unambiguous keys: xterm's modifyOtherKeys level 2 and the CSI-u "disambiguate" flag pushed
// on the kitty protocol's stack, plus the application keypad (the terminal description's smkx).
// Undone as found, not forced off: modifyOtherKeys back to the terminal's own setting and the
// flag popped; endwin then leaves the keypad with rmkx, as it does for any curses program.
// Terminals that know none of them ignore them.
constexpr std::string_view kKeyReportsOn = "\x1b[>4;2m\x1b[>1u";
constexpr std::string_view kKeyReportsOff = "\x1b[>4m\x1b[<u";

// The signals curses may catch for the screen's sake: newterm installs its handlers on those
// still at their defaults (SIGTSTP, SIGWINCH, SIGINT, SIGTERM in the versions we know).
constexpr int kCursesMayCatch[] = {SIGTSTP, SIGWINCH, SIGINT, SIGTERM, SIGQUIT, SIGCONT, SIGTTIN, SIGTTOU};

// CGA colour index to curses colour number.
constexpr short kCgaToCurses[8] = {COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN,
                                   COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// What the signal handlers need, prepared beforehand so that they only call write(2) and
// tcsetattr(3).
CursesTerminal* g_active = nullptr;
volatile sig_atomic_t g_programMode = 0;  // curses holds the screen and the key modes are on
char g_resetBytes[512];
std::size_t g_resetLength = 0;
struct termios g_shellModes;
bool g_haveShellModes = false;
struct sigaction g_previous[NSIG];

constexpr int kEndSignals[] = {SIGTERM, SIGHUP, SIGINT};
constexpr int kCrashSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};

// To the terminal; a write it refuses leaves nothing more to do.
void writeOut(std::string_view s) { (void)writeAll(STDOUT_FILENO, s.data(), s.size()); }

struct sigaction actionOf(int sig) {
  struct sigaction now {};
  sigaction(sig, nullptr, &now);
  return now;
}

bool sameHandler(const struct sigaction& a, const struct sigaction& b) {
  return a.sa_handler == b.sa_handler && (a.sa_flags & SA_SIGINFO) == (b.sa_flags & SA_SIGINFO);
}

void setDefault(int sig) {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
}

// Reads one key's bytes from standard input in raw mode: the first byte, then whatever
// follows within kEscGapMs, so an arrow's sequence is not left for whoever reads next. Keys
// typed before the call are dropped. Returns the first byte, or 0 when nothing could be read.
int readOneKeyRaw() {
  struct termios before {};
  const bool haveModes = tcgetattr(STDIN_FILENO, &before) == 0;
  if (haveModes) {
    struct termios raw = before;
    cfmakeraw(&raw);
    raw.c_oflag = before.c_oflag;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw);
  }
  unsigned char first = 0;
  ssize_t n = 0;
  while ((n = ::read(STDIN_FILENO, &first, 1)) < 0 && errno == EINTR) {
  }
  if (n == 1) {
    struct pollfd in {STDIN_FILENO, POLLIN, 0};
    unsigned char rest[64];
    while (::poll(&in, 1, kEscGapMs) > 0 && (in.revents & POLLIN) && ::read(STDIN_FILENO, rest, sizeof rest) > 0) {
    }
  }
  if (haveModes) tcsetattr(STDIN_FILENO, TCSANOW, &before);
  return n == 1 ? first : 0;
}

// A terminfo string without its padding marks ("$<5>").
std::string capability(const char* name) {
  char* s = tigetstr(name);
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return {};
  std::string out;
  for (const char* p = s; *p; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* close = std::strchr(p, '>');
      if (close) {
        p = close;
        continue;
      }
    }
    out += *p;
  }
  return out;
}

// The bytes that put the terminal back from program mode, for the signal handlers.
void prepareResetBytes(const std::string& keyModesOff) {
  std::string bytes = keyModesOff;
  bytes += capability("sgr0");
  bytes += capability("cnorm");
  bytes += capability("rmcup");
  std::size_t n = std::min(bytes.size(), sizeof g_resetBytes);
  std::memcpy(g_resetBytes, bytes.data(), n);
  g_resetLength = n;
}

void onFatalSignal(int sig) {
  // A browser or viewer holding the terminal goes with us (a hangup reaches it anyway).
  if (const int child = foregroundChild(); child > 0) kill(child, sig == SIGHUP ? SIGHUP : SIGTERM);
  if (g_programMode) {
    g_programMode = 0;
    (void)writeAll(STDOUT_FILENO, g_resetBytes, g_resetLength);
  }
  if (g_haveShellModes) tcsetattr(STDIN_FILENO, TCSANOW, &g_shellModes);
  for (int crash : kCrashSignals) {
    if (sig == crash) {
      // On to the previous action (the default core dump, or a sanitizer's report).
      sigaction(sig, &g_previous[sig], nullptr);
      raise(sig);
      return;
    }
  }
  _exit(128 + sig);
}

std::int64_t steadyMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Whether the locale in force encodes UTF-8.
bool utf8Locale() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

// The character drawn for each code page 437 byte; '?' where the locale cannot show it in one cell.
struct Glyphs {
  wchar_t of[256];
  Glyphs() {
    for (int b = 0; b < 256; ++b) {
      wchar_t wc = static_cast<wchar_t>(cp437ToUnicode(static_cast<std::uint8_t>(b)));
      of[b] = wcwidth(wc) == 1 ? wc : L'?';
    }
  }
};

}  // namespace

CursesTerminal::CursesTerminal() {
  if (std::setlocale(LC_ALL, "") == nullptr || !utf8Locale()) std::setlocale(LC_ALL, "C.UTF-8");
  g_haveShellModes = tcgetattr(STDIN_FILENO, &g_shellModes) == 0;

  struct sigaction before[std::size(kCursesMayCatch)];
  for (std::size_t i = 0; i < std::size(kCursesMayCatch); ++i) before[i] = actionOf(kCursesMayCatch[i]);
  screen_ = newterm(nullptr, stdout, stdin);
  if (screen_ == nullptr) {
    const char* term = std::getenv("TERM");
    throw std::runtime_error(std::string("cannot use this terminal (TERM=") + (term ? term : "") + ")");
  }
  for (std::size_t i = 0; i < std::size(kCursesMayCatch); ++i) {
    const struct sigaction now = actionOf(kCursesMayCatch[i]);
    if (!sameHandler(now, before[i])) cursesSignals_.push_back({kCursesMayCatch[i], now, before[i], false});
  }
  set_term(screen_);
  raw();
  noecho();
  nonl();
  keypad(stdscr, FALSE);
  meta(stdscr, TRUE);
  intrflush(stdscr, FALSE);
  typeahead(-1);  // every refresh completes, however many keys are waiting

  if (has_colors() && start_color() == OK && COLORS >= 8 && COLOR_PAIRS >= 64) {
    colour_ = true;
    sixteen_ = COLORS >= 16 && COLOR_PAIRS >= 128;
    // Pair 0 cannot be set with init_pair: it serves black on black.
    assume_default_colors(COLOR_BLACK, COLOR_BLACK);
    int fgs = sixteen_ ? 16 : 8;
    for (int bg = 0; bg < 8; ++bg) {
      for (int fg = 0; fg < fgs; ++fg) {
        int pair = bg * fgs + fg;
        if (pair == 0) continue;
        short fore = static_cast<short>(kCgaToCurses[fg & 7] + (fg & 8));
        init_pair(static_cast<short>(pair), fore, kCgaToCurses[bg]);
      }
    }
  }

  keyModesOn_ = std::string(kKeyReportsOn) + capability("smkx");
  // The signal handlers give the terminal back without endwin: they send its rmkx themselves.
  prepareResetBytes(std::string(kKeyReportsOff) + capability("rmkx"));
  erase();
  curs_set(0);
  refresh();
  writeOut(keyModesOn_);
  active_ = true;
  g_programMode = 1;
  g_active = this;
}

CursesTerminal::~CursesTerminal() { shutdown(); }

void CursesTerminal::shutdown() {
  if (!active_) return;
  if (!suspended_) {
    g_programMode = 0;
    writeOut(kKeyReportsOff);
    endwin();
  }
  // Curses' handlers must not outlive its screen: those still in place go back to what they
  // replaced.
  for (const CursesSignal& s : cursesSignals_) {
    if (s.defaulted || sameHandler(actionOf(s.sig), s.curses)) sigaction(s.sig, &s.replaced, nullptr);
  }
  cursesSignals_.clear();
  delscreen(screen_);
  screen_ = nullptr;
  active_ = false;
  suspended_ = false;
  if (g_active == this) g_active = nullptr;
}

bool CursesTerminal::fits() const { return LINES >= kRows && COLS >= kCols; }

void CursesTerminal::present(const CellBuffer& cells, const Cursor& cursor) {
  cells_ = cells;
  cursor_ = cursor;
  if (active_ && !suspended_) draw();
}

void CursesTerminal::draw() {
  if (!fits()) {
    drawNotice();
    return;
  }
  static const Glyphs glyphs;
  cchar_t row[kCols];
  for (int r = 1; r <= kRows; ++r) {
    for (int c = 1; c <= kCols; ++c) {
      const Cell& cell = cells_.at(r, c);
      int fg = cell.attr & 0x0F;
      int bg = (cell.attr >> 4) & 0x07;
      attr_t attrs = A_NORMAL;
      short pair = 0;
      if (colour_) {
        if (sixteen_) {
          pair = static_cast<short>(bg * 16 + fg);
        } else {
          pair = static_cast<short>(bg * 8 + (fg & 7));
          if (fg & 8) attrs |= A_BOLD;
        }
      } else {
        if (bg != 0) attrs |= A_REVERSE;
        if (fg & 8) attrs |= A_BOLD;
      }
      if (cell.attr & 0x80) attrs |= A_BLINK;
      wchar_t text[2] = {glyphs.of[cell.ch], L'\0'};
      setcchar(&row[c - 1], text, attrs, pair, nullptr);
    }
    mvadd_wchnstr(r - 1, 0, row, kCols);
  }
  if (cursor_.visible && CellBuffer::inside(cursor_.row, cursor_.col)) {
    curs_set(1);
    move(cursor_.row - 1, cursor_.col - 1);
  } else {
    curs_set(0);
  }
  refresh();
}

void CursesTerminal::drawNotice() {
  std::string text = "Corvik needs a terminal of at least 80 x 25 characters; this one is " +
                     std::to_string(COLS) + " x " + std::to_string(LINES) +
                     ". Please make the window larger.";
  // Word-wrapped to the width there is.
  std::vector<std::string> lines;
  std::size_t width = static_cast<std::size_t>(COLS > 0 ? COLS : 1);
  std::string line;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(start, end - start);
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      lines.push_back(line);
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += word.substr(0, width);
    start = end + 1;
  }
  if (!line.empty()) lines.push_back(line);

  erase();
  attr_t attrs = colour_ ? COLOR_PAIR(7) : A_NORMAL;
  int top = LINES > static_cast<int>(lines.size()) ? (LINES - static_cast<int>(lines.size())) / 2 : 0;
  for (std::size_t i = 0; i < lines.size() && top + static_cast<int>(i) < LINES; ++i) {
    int left = (COLS - static_cast<int>(lines[i].size())) / 2;
    attrset(attrs);
    mvaddstr(top + static_cast<int>(i), left > 0 ? left : 0, lines[i].c_str());
  }
  attrset(A_NORMAL);
  curs_set(0);
  refresh();
}

// After a resize (or a child that may have resized the terminal): curses' size follows the
// terminal's and the screen is drawn anew.
void CursesTerminal::followSize() {
  struct winsize ws {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0 &&
      (ws.ws_row != LINES || ws.ws_col != COLS)) {
    resizeterm(ws.ws_row, ws.ws_col);
  }
  erase();
  clearok(curscr, TRUE);
  draw();
}

bool CursesTerminal::pump(int timeoutMs) {
  if (!active_ || suspended_) return decoder_.hasKey();
  std::int64_t deadline = timeoutMs >= 0 ? steadyMs() + timeoutMs : -1;
  while (!decoder_.hasKey()) {
    std::int64_t now = steadyMs();
    int wait = -1;
    if (deadline >= 0) wait = static_cast<int>(deadline > now ? deadline - now : 0);
    if (decoder_.waiting()) {
      int gapLeft = static_cast<int>(lastByteMs_ + kEscGapMs - now);
      if (gapLeft < 0) gapLeft = 0;
      if (wait < 0 || gapLeft < wait) wait = gapLeft;
    }
    timeout(wait);
    int c = getch();
    now = steadyMs();
    if (c == KEY_RESIZE) {
      followSize();
    } else if (c >= 0 && c <= 0xFF) {
      decoder_.feed(static_cast<std::uint8_t>(c));
      lastByteMs_ = now;
    } else if (decoder_.waiting() && now - lastByteMs_ >= kEscGapMs) {
      decoder_.timeout();
    }
    // Keys typed while the notice is up are not acted on: the user cannot see where they go.
    if (!fits()) {
      while (decoder_.hasKey()) decoder_.takeKey();
    }
    if (!decoder_.hasKey() && deadline >= 0 && now >= deadline) return false;
  }
  return true;
}

int CursesTerminal::readKey() {
  if (suspended_) resume();
  if (!active_) throw std::runtime_error("the terminal has been given back");
  while (!pump(-1)) {
  }
  return decoder_.takeKey();
}

int CursesTerminal::peekKey(int timeoutMs) { return pump(timeoutMs < 0 ? 0 : timeoutMs) ? decoder_.peekKey() : 0; }

void CursesTerminal::beep() {
  if (active_ && !suspended_) ::beep();
}

// The cells as they would look on the shell's screen, in the shell's modes: the screen
// cleared of what was there before, each row at its place in its colours, the colours back to
// the terminal's own, and the cursor at the start of the row under the last one that shows
// anything, where a program's own output then goes. Only the clearing on a terminal too small
// for them.
std::string CursesTerminal::cellsForTheShell() const {
  std::string out = capability("clear");
  if (!fits()) return out;
  const std::string plain = capability("sgr0");
  const char* setaf = tigetstr("setaf");
  const char* setab = tigetstr("setab");
  const bool colours = colour_ && setaf && setaf != reinterpret_cast<char*>(-1) && setab &&
                       setab != reinterpret_cast<char*>(-1);
  int lastShown = 0;
  for (int r = 1; r <= kRows; ++r) {
    out += tiparm(tigetstr("cup"), r - 1, 0);
    int attr = -1;
    for (int c = 1; c <= kCols; ++c) {
      const Cell& cell = cells_.at(r, c);
      if (cell.ch != ' ' && cell.ch != 0) lastShown = r;
      if (cell.attr != attr) {
        attr = cell.attr;
        const int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
        out += plain;
        if (colours) {
          out += tiparm(setaf, kCgaToCurses[fg & 7] + (sixteen_ ? (fg & 8) : 0));
          out += tiparm(setab, kCgaToCurses[bg]);
          if (!sixteen_ && (fg & 8)) out += capability("bold");
        } else {
          if (bg != 0) out += capability("rev");
          if (fg & 8) out += capability("bold");
        }
      }
      out += cp437ToUtf8(cell.ch);
    }
  }
  out += plain;
  out += tiparm(tigetstr("cup"), std::min(lastShown, kRows - 1), 0);
  return out;
}

void CursesTerminal::suspend() {
  if (!active_ || suspended_) return;
  g_programMode = 0;
  writeOut(kKeyReportsOff);
  def_prog_mode();
  endwin();
  // What was last presented stays in view while the program runs (a graphical one draws
  // nothing here), and nothing of what the shell's screen held before shows around it.
  std::fflush(stdout);
  writeOut(cellsForTheShell());
  // Curses' own handlers would repaint our screen over the child on SIGCONT and put the
  // terminal back in raw mode: while it is handed over, Ctrl-Z stops the child and us as the
  // shell would stop any job, and fg continues both with the child in charge.
  for (CursesSignal& s : cursesSignals_) {
    s.defaulted = sameHandler(actionOf(s.sig), s.curses);
    if (s.defaulted) setDefault(s.sig);
  }
  suspended_ = true;
}

void CursesTerminal::resume() {
  if (!active_ || !suspended_) return;
  for (CursesSignal& s : cursesSignals_) {
    if (s.defaulted) sigaction(s.sig, &s.curses, nullptr);
    s.defaulted = false;
  }
  reset_prog_mode();
  suspended_ = false;
  refresh();
  writeOut(keyModesOn_);
  g_programMode = 1;
  decoder_.reset();
  followSize();
}

int CursesTerminal::keyWhileHandedOver(const std::vector<std::string>& lines) {
  if (!active_ || !suspended_) return 0;
  std::string text;
  for (const std::string& line : lines) text += "\r\n" + line;
  writeOut(text);
  return readOneKeyRaw();
}

std::int64_t CursesTerminal::clockMs() { return steadyMs(); }

bool stdinIsTerminal() { return isatty(STDIN_FILENO) == 1; }

void installTerminalRestore(CursesTerminal& terminal) {
  g_active = &terminal;
  static bool installed = false;
  if (installed) return;
  installed = true;
  struct sigaction action {};
  action.sa_handler = onFatalSignal;
  sigemptyset(&action.sa_mask);
  for (int sig : kEndSignals) sigaddset(&action.sa_mask, sig);
  action.sa_flags = 0;
  for (int sig : kEndSignals) sigaction(sig, &action, &g_previous[sig]);
  for (int sig : kCrashSignals) sigaction(sig, &action, &g_previous[sig]);
  std::atexit(restoreTerminal);
}

void restoreTerminal() {
  if (g_active != nullptr) g_active->shutdown();
}

}  // namespace rt
