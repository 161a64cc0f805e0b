// The terminal for people: ncursesw for output, raw bytes through our own key decoder for input.
#pragma once

#include <signal.h>

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/key_decoder.h"
#include "runtime/terminal.h"

struct screen;  // ncurses' SCREEN

namespace rt {

class CursesTerminal : public Terminal {
 public:
  // Takes the terminal over: UTF-8 locale (C.UTF-8 when the user's is not UTF-8), curses in raw
  // mode without echo, and the terminal asked for unambiguous key reports. Throws
  // std::runtime_error when curses cannot start on this terminal; the terminal is then unchanged.
  CursesTerminal();
  // Gives the terminal back, as shutdown() does.
  ~CursesTerminal() override;
  CursesTerminal(const CursesTerminal&) = delete;
  CursesTerminal& operator=(const CursesTerminal&) = delete;

  // Draws the whole 80 x 25 buffer at the top left; a smaller terminal shows a notice instead
  // until it is enlarged, and then the last buffer presented.
  void present(const CellBuffer& cells, const Cursor& cursor) override;
  int readKey() override;
  int peekKey(int timeoutMs) override;
  void beep() override;
  // Hands the terminal to a child (shell modes, key reports as they were) and takes it back
  // with a full redraw; a key sequence left half read is dropped. At the hand-over the buffer
  // last presented is drawn again on the shell's screen, cleared first, with the cursor under
  // it, so it stays in view while the child runs.
  // While handed over, the signals curses caught for itself are at their defaults.
  void suspend() override;
  void resume() override;
  // Writes the lines at the shell's cursor and reads one key's bytes in raw mode.
  int keyWhileHandedOver(const std::vector<std::string>& lines) override;
  std::int64_t clockMs() override;

  // Gives the terminal back for good: key reports undone, curses ended, the shell's modes back.
  // Safe to call more than once; present and the key calls do nothing useful afterwards.
  void shutdown();

 private:
  bool fits() const;
  void draw();
  std::string cellsForTheShell() const;
  void drawNotice();
  void followSize();
  // Reads until a key is decoded (true) or timeoutMs ran out (false); negative waits for ever.
  bool pump(int timeoutMs);

  // A signal that newterm caught for curses: its handler, the action it replaced, and whether
  // it is at its default for a hand-over now.
  struct CursesSignal {
    int sig;
    struct sigaction curses;
    struct sigaction replaced;
    bool defaulted;
  };

  screen* screen_ = nullptr;
  std::vector<CursesSignal> cursesSignals_;
  std::string keyModesOn_;
  KeyDecoder decoder_;
  CellBuffer cells_;
  Cursor cursor_;
  std::int64_t lastByteMs_ = 0;
  bool active_ = false;
  bool suspended_ = false;
  bool colour_ = false;
  bool sixteen_ = false;
};

// Whether standard input is a terminal (the program refuses to start otherwise).
bool stdinIsTerminal();
// Why the terminal TERM names cannot hold the screen: "" when its description is known and
// it has cursor addressing, otherwise a one-line reason naming that need. Reads the terminal
// database only; writes nothing to the terminal.
std::string terminalUnusable();

// Makes SIGTERM, SIGHUP and SIGINT restore the terminal and end the process with status
// 128 + signal, and the crash signals (SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL) restore it and
// go on to their previous action (by default the core dump). Also restores it at exit().
void installTerminalRestore(CursesTerminal& terminal);
// Gives the terminal back now if a CursesTerminal holds it; does nothing otherwise.
void restoreTerminal();

}  // namespace rt
