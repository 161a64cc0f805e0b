// Starting the services' threads with every signal blocked.
#include "runtime/worker_thread.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <system_error>
#include <utility>

namespace rt {
namespace {

ThreadStarter& starter() {
  static ThreadStarter start = [](std::function<void(std::stop_token)> body) { return std::jthread(std::move(body)); };
  return start;
}

// Every signal blocked in the calling thread while it lives; a thread started meanwhile
// inherits the mask.
class SignalsBlocked {
 public:
  SignalsBlocked() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &previous_);
  }
  ~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t previous_;
};

}  // namespace

std::optional<std::jthread> startWorker(std::function<void(std::stop_token)> body) {
  const SignalsBlocked blocked;
  try {
    return starter()(std::move(body));
  } catch (const std::system_error&) {
    return std::nullopt;  // no thread to be had
  }
}

void leaveCpu(int cpu) {
  cpu_set_t allowed;
  if (cpu < 0 || ::sched_getaffinity(0, sizeof allowed, &allowed) != 0 || !CPU_ISSET(cpu, &allowed)) return;
  CPU_CLR(cpu, &allowed);
  if (CPU_COUNT(&allowed) > 0) ::sched_setaffinity(0, sizeof allowed, &allowed);
}

ThreadStarter replaceThreadStarter(ThreadStarter replacement) { return std::exchange(starter(), std::move(replacement)); }

}  // namespace rt
