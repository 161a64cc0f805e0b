// Children killed at a chosen moment.
#include "tests/support/killed_child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace testing_support {

KilledChild runAndKill(const std::function<void(int reportFd)>& body, std::chrono::microseconds runFor) {
  int pipefd[2];
  if (pipe2(pipefd, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe2");
  // Room for everything written between drains, so that the child never waits on the pipe.
  fcntl(pipefd[0], F_SETPIPE_SZ, 1 << 20);
  const pid_t child = fork();
  if (child < 0) throw std::system_error(errno, std::generic_category(), "fork");
  if (child == 0) {
    close(pipefd[0]);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    body(pipefd[1]);
    _exit(127);
  }
  close(pipefd[1]);

  KilledChild result;
  result.pid = child;
  // The moment of the kill is fixed beforehand; the reports are only drained meanwhile.
  const auto deadline = std::chrono::steady_clock::now() + runFor;
  const auto drain = [&](int timeoutMs) {
    pollfd p{pipefd[0], POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return false;
    char buf[1 << 16];
    const ssize_t n = read(pipefd[0], buf, sizeof buf);
    if (n <= 0) return false;
    result.reports.append(buf, static_cast<std::size_t>(n));
    return true;
  };
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    drain(static_cast<int>(left.count()));
  }
  kill(child, SIGKILL);
  waitpid(child, &result.status, 0);
  while (drain(0)) {
  }
  close(pipefd[0]);
  return result;
}

}  // namespace testing_support
