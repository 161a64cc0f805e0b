// Worker processes started with posix_spawn (never a shell), each on two pipes, polled as one.
#include "thumbs/pool.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>

#include "runtime/posix_io.h"

extern char** environ;

namespace thumbs {

namespace {

constexpr int kWaitingMs = 200;
constexpr std::string_view kProgramName = "corvik-thumbnailer";

bool isProgram(const std::string& path) { return ::access(path.c_str(), X_OK) == 0; }

std::string statusText(int status) {
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return "status " + std::to_string(status);
}

// Writes to a worker's pipe without SIGPIPE ending us when the worker has gone: the signal is
// held back for the write and a pending one taken away (EPIPE tells the same).
int writeToWorker(int fd, const std::string& text) {
  sigset_t pipe, saved;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, &saved);
  const int error = rt::writeAll(fd, text.data(), text.size());
  if (error == EPIPE) {
    const struct timespec now {};
    while (sigtimedwait(&pipe, nullptr, &now) == SIGPIPE) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  return error;
}

// One worker process and its two pipes; killed and reaped if still running when it goes.
class Worker {
 public:
  static constexpr std::size_t kNoJob = static_cast<std::size_t>(-1);

  Worker() = default;
  ~Worker() { end(true); }
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  // Returns 0, or the errno of the pipe or the start that failed.
  int start(const std::string& program) {
    int jobs[2], answers[2];
    if (::pipe2(jobs, O_CLOEXEC) != 0) return errno;
    rt::FileDescriptor jobsRead(jobs[0]);
    jobs_ = rt::FileDescriptor(jobs[1]);
    if (::pipe2(answers, O_CLOEXEC) != 0) return errno;
    answers_ = rt::FileDescriptor(answers[0]);
    rt::FileDescriptor answersWrite(answers[1]);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_adddup2(&actions, jobsRead.get(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, answersWrite.get(), STDOUT_FILENO);
    // libvips' warnings would land on the screen Corvik draws.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // Every signal at its default and none blocked; a process group of its own, so keys at the
    // terminal (Ctrl-C, Ctrl-Z) are Corvik's to handle and the workers just see their input end.
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
    std::string name = program;
    char* argv[] = {name.data(), nullptr};
    const int error = posix_spawn(&pid_, program.c_str(), &actions, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) pid_ = -1;
    return error;
  }

  // Ends the worker: at once with `kill`, else by closing its input. Returns its wait status.
  int end(bool kill) {
    int status = 0;
    if (pid_ <= 0) return status;
    if (kill) ::kill(pid_, SIGKILL);
    jobs_.close();
    answers_.close();
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return status;
  }

  bool running() const { return pid_ > 0; }
  int answerFd() const { return answers_.get(); }
  bool ready = false;
  std::size_t job = kNoJob;
  std::string pending;

  int give(std::size_t index, const Job& job_) {
    job = index;
    return writeToWorker(jobs_.get(), encodeJob(job_));
  }

 private:
  pid_t pid_ = -1;
  rt::FileDescriptor jobs_;
  rt::FileDescriptor answers_;
};

// The run's state: the jobs not yet given, the workers and what comes back.
class Run {
 public:
  Run(const std::string& program, const std::vector<Job>& jobs, const PoolCalls& calls)
      : program_(program), jobs_(jobs), calls_(calls) {
    for (std::size_t i = 0; i < jobs.size(); ++i) todo_.push_back(i);
  }

  PoolRun go(int workers) {
    const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(std::max(1, workers)), jobs_.size());
    for (std::size_t i = 0; i < count && result_.failure.empty(); ++i) startWorker();
    while (result_.failure.empty() && !result_.stopped && answered_ < jobs_.size()) step();
    const bool kill = !result_.failure.empty() || result_.stopped;
    for (auto& worker : workers_) worker->end(kill);
    return result_;
  }

 private:
  void startWorker() {
    auto worker = std::make_unique<Worker>();
    if (const int error = worker->start(program_); error != 0) {
      result_.failure = "Cannot start the thumbnailer " + program_ + ": " + std::strerror(error);
      return;
    }
    workers_.push_back(std::move(worker));
  }

  void step() {
    std::vector<pollfd> fds;
    std::vector<Worker*> polled;
    for (auto& worker : workers_) {
      if (!worker->running()) continue;
      fds.push_back({worker->answerFd(), POLLIN, 0});
      polled.push_back(worker.get());
    }
    const int ready = ::poll(fds.data(), fds.size(), kWaitingMs);
    if (ready < 0 && errno != EINTR) {
      result_.failure = std::string("Cannot wait for the thumbnailer: ") + std::strerror(errno);
      return;
    }
    if (ready == 0 && calls_.waiting && !calls_.waiting()) result_.stopped = true;
    for (std::size_t i = 0; i < fds.size() && result_.failure.empty() && !result_.stopped; ++i)
      if (fds[i].revents != 0) readFrom(*polled[i]);
    workers_.erase(std::remove_if(workers_.begin(), workers_.end(), [](const auto& w) { return !w->running(); }),
                   workers_.end());
  }

  void readFrom(Worker& worker) {
    char block[4096];
    const ssize_t got = ::read(worker.answerFd(), block, sizeof block);
    if (got < 0 && errno == EINTR) return;
    if (got <= 0) return ended(worker);
    worker.pending.append(block, static_cast<std::size_t>(got));
    std::size_t start = 0;
    for (std::size_t end; (end = worker.pending.find('\n', start)) != std::string::npos; start = end + 1) {
      line(worker, std::string_view(worker.pending).substr(start, end - start));
      if (!result_.failure.empty() || result_.stopped) return;
    }
    worker.pending.erase(0, start);
  }

  void line(Worker& worker, std::string_view text) {
    if (!worker.ready) {
      if (text != kReadyLine) return fail("The thumbnailer " + program_ + " did not start as one");
      worker.ready = true;
      return giveNext(worker);
    }
    const auto answer = decodeAnswer(text);
    if (!answer || worker.job == Worker::kNoJob) return fail("The thumbnailer " + program_ + " answered out of turn");
    const std::size_t job = worker.job;
    worker.job = Worker::kNoJob;
    answer_(job, *answer);
    if (!result_.stopped) giveNext(worker);
  }

  void answer_(std::size_t job, const Answer& answer) {
    ++answered_;
    if (!calls_.answered(job, answer)) result_.stopped = true;
  }

  void giveNext(Worker& worker) {
    if (todo_.empty()) return;
    const std::size_t job = todo_.front();
    todo_.pop_front();
    // A worker gone before it took the job: the job goes to the next one.
    if (worker.give(job, jobs_[job]) != 0) {
      worker.job = Worker::kNoJob;
      todo_.push_front(job);
    }
  }

  // A worker whose answers ended: one that never said it was ready could not start; one that
  // ended on a job leaves that picture as it is. It is replaced while jobs remain.
  void ended(Worker& worker) {
    const bool wasReady = worker.ready;
    const std::size_t job = worker.job;
    const int status = worker.end(false);
    if (!wasReady) return fail("The thumbnailer " + program_ + " did not start (" + statusText(status) + ")");
    if (job != Worker::kNoJob) answer_(job, {AnswerKind::Kept, "the thumbnailer ended on it (" + statusText(status) + ")"});
    if (!result_.stopped && !todo_.empty()) startWorker();
  }

  void fail(std::string text) {
    if (result_.failure.empty()) result_.failure = std::move(text);
  }

  const std::string& program_;
  const std::vector<Job>& jobs_;
  const PoolCalls& calls_;
  std::deque<std::size_t> todo_;
  std::vector<std::unique_ptr<Worker>> workers_;
  std::size_t answered_ = 0;
  PoolRun result_;
};

}  // namespace

std::string thumbnailerPath() {
  if (const char* chosen = std::getenv("CORVIK_THUMBNAILER"); chosen != nullptr && *chosen != '\0') return chosen;
  char self[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
  const std::string folder = length > 0 ? rt::folderOf(std::string_view(self, static_cast<std::size_t>(length))) : ".";
  const std::string installed = rt::joinPath(folder, "../libexec/corvik/" + std::string(kProgramName));
  if (isProgram(installed)) return installed;
  return rt::joinPath(folder, kProgramName);
}

int processorCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return std::max(1, CPU_COUNT(&set));
}

PoolRun runJobs(const std::string& program, const std::vector<Job>& jobs, int workers, const PoolCalls& calls) {
  if (jobs.empty()) return {};
  Run run(program, jobs, calls);
  return run.go(workers);
}

}  // namespace thumbs
