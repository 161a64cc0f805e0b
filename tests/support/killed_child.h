// A child process killed with SIGKILL at a chosen moment, and what it had reported by then.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace testing_support {

struct KilledChild {
  std::string reports;  // all the child wrote on its pipe
  int status = 0;       // as waitpid gave it
  int pid = 0;          // the child's process id
};

// Forks a child that runs `body` with the write end of a pipe (body must not return), lets it
// run for `runFor` while its reports are drained, kills it with SIGKILL, and returns what it
// wrote. Reports no larger than PIPE_BUF arrive whole. Throws std::system_error when no pipe
// or no child could be had.
KilledChild runAndKill(const std::function<void(int reportFd)>& body, std::chrono::microseconds runFor);

}  // namespace testing_support
