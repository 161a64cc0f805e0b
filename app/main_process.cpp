// The process around CORVIK10: the terminal check, the curses terminal, the restore paths, and
// the one handler for internal faults.
#include <cstdio>
#include <exception>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>

#include "app/procedures.h"
#include "runtime/curses_terminal.h"
#include "runtime/terminal.h"
#include "screen/screen.h"

namespace {

// Gives the terminal back before anything is printed, so the message lands on a sane screen.
void giveBack(std::optional<rt::CursesTerminal>& terminal) {
  rt::restoreTerminal();
  if (terminal) terminal->shutdown();
  rt::setTerminal(nullptr);
}

void fail(const char* what, const char* detail) {
  std::fprintf(stderr, "corvik: %s%s%s\n", what, detail ? ": " : "", detail ? detail : "");
}

}  // namespace

int corvik_main() {
  if (!rt::stdinIsTerminal()) {
    std::fprintf(stderr, "corvik: standard input is not a terminal; Corvik is run from a terminal\n");
    return 2;
  }

  // Refused before curses starts, so nothing is drawn on a terminal it cannot drive.
  if (const std::string why = rt::terminalUnusable(); !why.empty()) {
    fail(why.c_str(), nullptr);
    return 1;
  }

  std::optional<rt::CursesTerminal> terminal;
  try {
    terminal.emplace();
  } catch (const std::exception& e) {
    fail("cannot start on this terminal", e.what());
    return 2;
  }
  rt::setTerminal(&*terminal);
  rt::installTerminalRestore(*terminal);
  // The stop window's quit unwinds to here, so every open screen and file is closed on the way.
  scr::setEndProgramHandler([] { throw scr::ProgramEnded{}; });

  int status = 0;
  try {
    CORVIK10();
  } catch (const scr::ProgramEnded&) {
    status = 0;
  } catch (const std::bad_alloc&) {
    giveBack(terminal);
    fail("out of memory", nullptr);
    return 3;
  } catch (const std::exception& e) {
    giveBack(terminal);
    fail("internal error", e.what());
    return 3;
  } catch (...) {
    giveBack(terminal);
    fail("internal error", "unknown fault");
    return 3;
  }
  giveBack(terminal);
  return status;
}
