// The check made before curses draws anything: can the terminal that TERM names hold the screen?
// Kept apart because term.h defines a macro for every capability name.
// Ours first: curses.h and term.h define macros that would rewrite names in our headers.
#include "runtime/curses_terminal.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

#define NCURSES_NOMACROS
#include <curses.h>
#include <term.h>

namespace rt {

std::string terminalUnusable() {
  const char* fromEnvironment = std::getenv("TERM");
  const std::string type = fromEnvironment ? fromEnvironment : "";
  const std::string needed = "Corvik needs a terminal with cursor addressing";
  if (type.empty()) return "TERM is not set; " + needed;
  int found = 0;
  // setupterm only reads the database; with found given it prints nothing and never exits.
  if (setupterm(nullptr, STDOUT_FILENO, &found) != OK)
    return "the terminal type " + type + " is not known here; " + needed;
  const char* addressing = tigetstr("cup");
  const bool addressable = addressing != nullptr && addressing != reinterpret_cast<char*>(-1) && *addressing;
  del_curterm(cur_term);
  if (!addressable) return "the terminal type " + type + " has no cursor addressing; " + needed;
  return "";
}

}  // namespace rt
