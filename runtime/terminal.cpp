// The process-wide terminal pointer.
#include "runtime/terminal.h"

#include <atomic>
#include <cstdlib>

namespace rt {
namespace {
Terminal* current = nullptr;
std::atomic<int> child{0};
static_assert(std::atomic<int>::is_always_lock_free, "read from signal handlers");
}  // namespace

void setForegroundChild(int pid) { child.store(pid); }
int foregroundChild() { return child.load(); }

Terminal& terminal() {
  if (current == nullptr) std::abort();  // a program error: main or the test forgot to set one
  return *current;
}

void setTerminal(Terminal* t) { current = t; }
}  // namespace rt
