// The character screen behind a narrow interface: an 80 x 25 cell buffer, the keyboard and a clock.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace rt {

inline constexpr int kRows = 25;
inline constexpr int kCols = 80;

// One screen cell: a code page 437 byte and its colour attribute
// (foreground low nibble, background bits 4-6, blink bit 7).
struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};

// The whole screen. Rows and columns count from 1, as everywhere in the program.
class CellBuffer {
 public:
  Cell& at(int row, int col) { return cells_[index(row, col)]; }
  const Cell& at(int row, int col) const { return cells_[index(row, col)]; }
  static bool inside(int row, int col) { return row >= 1 && row <= kRows && col >= 1 && col <= kCols; }
  void fill(Cell c) { cells_.fill(c); }
  bool operator==(const CellBuffer&) const = default;

 private:
  static int index(int row, int col) { return (row - 1) * kCols + (col - 1); }
  std::array<Cell, kRows * kCols> cells_{};
};

struct Cursor {
  bool visible = false;
  int row = 1;
  int col = 1;
};

// What the screen layer draws through. Two backends: curses for people, a script for tests.
class Terminal {
 public:
  virtual ~Terminal() = default;
  // Shows the buffer and the cursor. Backends may skip cells that did not change.
  virtual void present(const CellBuffer& cells, const Cursor& cursor) = 0;
  // Waits for a key and takes it. Returns the program's key code (runtime/keys.h).
  virtual int readKey() = 0;
  // Waits at most timeoutMs for a key; returns its code and leaves it waiting, or 0 when none came.
  virtual int peekKey(int timeoutMs) = 0;
  virtual void beep() = 0;
  // Hand the terminal to a child program and take it back afterwards (full redraw on resume).
  // At the hand-over the screen last presented is left in view, on a terminal cleared of what
  // was there before, so a program that draws nothing there (a graphical one) leaves it
  // showing; what the child prints goes below it. While it is handed over nothing more is
  // drawn and no signal is caught for the screen's sake, so the child is in charge as if the
  // shell had started it.
  virtual void suspend() = 0;
  virtual void resume() = 0;
  // Between suspend and resume: writes the lines below what the child left on the screen and
  // waits for one key, which it takes. Returns its code (0 when no key could be read); the
  // terminal stays handed over.
  virtual int keyWhileHandedOver(const std::vector<std::string>& lines) = 0;
  // Milliseconds on a monotonic clock (virtual in the script terminal).
  virtual std::int64_t clockMs() = 0;
};

// The terminal in use. Set once by main (curses) or by each test (script).
Terminal& terminal();
void setTerminal(Terminal* t);

// The child program that holds the terminal while it runs (0 for none). A signal that ends
// Corvik is passed on to it first, so no program is left running in the user's terminal.
void setForegroundChild(int pid);
int foregroundChild();  // async-signal-safe

// Thrown by the script terminal when a test's key script has run out.
struct ScriptEnded : std::runtime_error {
  ScriptEnded() : std::runtime_error("key script ended") {}
};

}  // namespace rt
