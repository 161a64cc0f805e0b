// The process-wide terminal pointer.
#include "runtime/terminal.h"

#include <cstdlib>

namespace rt {
namespace {
Terminal* current = nullptr;
}

Terminal& terminal() {
  if (current == nullptr) std::abort();  // a program error: main or the test forgot to set one
  return *current;
}

void setTerminal(Terminal* t) { current = t; }
}  // namespace rt
