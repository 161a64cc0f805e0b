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
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>

#include "runtime/posix_io.h"

extern char** environ;

namespace thumbs {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWaitingMs = 200;
constexpr std::string_view kProgramName = "corvik-thumbnailer";
// A worker with libvips loaded maps about 300 MB before it reads a picture; a picture at the
// pixel limit takes about 800 MB more decoded.
constexpr std::int64_t kLeastWorkerMemory = std::int64_t{1} << 30;
// Descriptors below this may be the pipes a worker's standard input and output come from.
constexpr int kHighFd = 10;

bool isProgram(const std::string& path) { return ::access(path.c_str(), X_OK) == 0; }

std::string statusText(int status) {
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return "status " + std::to_string(status);
}

// SIGPIPE ignored for as long as a run lasts, so that a worker gone before it read its job
// shows as EPIPE on the write; the disposition of before comes back after.
class PipeSignalIgnored {
 public:
  PipeSignalIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, &saved_);
  }
  ~PipeSignalIgnored() { ::sigaction(SIGPIPE, &saved_, nullptr); }
  PipeSignalIgnored(const PipeSignalIgnored&) = delete;
  PipeSignalIgnored& operator=(const PipeSignalIgnored&) = delete;

 private:
  struct sigaction saved_ {};
};

// One worker process and its two pipes; killed and reaped if still running when it goes.
class Worker {
 public:
  enum class State { Starting, Ready, Busy, Ended };
  static constexpr std::size_t kNoJob = static_cast<std::size_t>(-1);

  Worker() = default;
  ~Worker() { end(true); }
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  // Returns 0, or the errno of the pipe or the start that failed.
  int start(const std::string& program, int storeFd, const std::string& limitOption, int readyLimitMs) {
    int jobs[2], answers[2], errors[2];
    if (::pipe2(jobs, O_CLOEXEC) != 0) return errno;
    rt::FileDescriptor jobsRead(jobs[0]);
    jobs_ = rt::FileDescriptor(jobs[1]);
    if (::pipe2(answers, O_CLOEXEC) != 0) return errno;
    answers_ = rt::FileDescriptor(answers[0]);
    rt::FileDescriptor answersWrite(answers[1]);
    if (::pipe2(errors, O_CLOEXEC | O_NONBLOCK) != 0) return errno;
    errors_ = rt::FileDescriptor(errors[0]);
    rt::FileDescriptor errorsWrite(errors[1]);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_adddup2(&actions, jobsRead.get(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, answersWrite.get(), STDOUT_FILENO);
    // Kept by us, never on the screen Corvik draws: its first line says why a worker died.
    posix_spawn_file_actions_adddup2(&actions, errorsWrite.get(), STDERR_FILENO);
    if (storeFd >= 0) posix_spawn_file_actions_adddup2(&actions, storeFd, kStoreFd);
    // Every signal at its default and none blocked; a process group of its own, so keys at the
    // terminal (Ctrl-C, Ctrl-Z) are Corvik's to handle and the workers just see their input end.
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
    std::string name = program, limit = limitOption;
    char* argv[] = {name.data(), limit.empty() ? nullptr : limit.data(), nullptr};
    const int error = posix_spawn(&pid_, program.c_str(), &actions, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
      pid_ = -1;
      return error;
    }
    state = State::Starting;
    deadline = Clock::now() + std::chrono::milliseconds(readyLimitMs);
    return 0;
  }

  // Ends the worker: at once with `kill`, else by closing its input. Returns its wait status.
  int end(bool kill) {
    int status = 0;
    if (pid_ <= 0) return status;
    if (kill) ::kill(pid_, SIGKILL);
    jobs_.close();
    answers_.close();
    takeErrors();
    errors_.close();
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    state = State::Ended;
    return status;
  }

  // Asks the worker to end without waiting for it (its input closed, or killed).
  void letGo(bool kill) {
    if (pid_ <= 0) return;
    if (kill) ::kill(pid_, SIGKILL);
    jobs_.close();
  }

  int answerFd() const { return answers_.get(); }

  // What the worker wrote on its standard error since its job began, as far as the pipe
  // holds it; read without waiting.
  void takeErrors() {
    char block[1024];
    for (ssize_t got; errors_.isOpen() && (got = ::read(errors_.get(), block, sizeof block)) > 0;)
      if (errors.size() < kErrorsKept) errors.append(block, static_cast<std::size_t>(got));
  }
  // The first line of it, "" when there is none.
  std::string firstErrorLine() const {
    const std::size_t start = errors.find_first_not_of("\n");
    if (start == std::string::npos) return "";
    return errors.substr(start, errors.find('\n', start) - start);
  }
  std::string errors;

  int give(std::size_t index, const Job& given, int jobLimitMs) {
    takeErrors();
    errors.clear();
    job = index;
    state = State::Busy;
    deadline = Clock::now() + std::chrono::milliseconds(jobLimitMs);
    const std::string line = encodeJob(given);
    return rt::writeAll(jobs_.get(), line.data(), line.size());
  }

  State state = State::Ended;
  std::size_t job = kNoJob;  // while Busy
  Clock::time_point deadline;  // while Starting or Busy
  std::string pending;

 private:
  static constexpr std::size_t kErrorsKept = 4096;
  pid_t pid_ = -1;
  rt::FileDescriptor jobs_;
  rt::FileDescriptor answers_;
  rt::FileDescriptor errors_;
};

// The run's state: the jobs not yet given, the workers and what comes back.
class Run {
 public:
  Run(const std::string& program, const std::vector<Job>& jobs, const PoolCalls& calls)
      : program_(program), jobs_(jobs), calls_(calls) {
    for (std::size_t i = 0; i < jobs.size(); ++i) todo_.push_back(i);
    if (calls.storeFd >= 0) store_ = rt::FileDescriptor(::fcntl(calls.storeFd, F_DUPFD_CLOEXEC, kHighFd));
    if (calls.memoryLimit > 0) limitOption_ = std::string(kMemoryLimitOption) + std::to_string(calls.memoryLimit);
  }

  PoolRun go(int workers) {
    const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(std::max(1, workers)), jobs_.size());
    for (std::size_t i = 0; i < count && result_.failure.empty(); ++i) startWorker();
    while (result_.failure.empty() && !result_.stopped && answered_ < jobs_.size()) step();
    endAll(!result_.failure.empty() || result_.stopped);
    return result_;
  }

 private:
  // Every worker asked to end first, then all waited for: they end side by side.
  void endAll(bool kill) {
    for (auto& worker : workers_) worker->letGo(kill);
    for (auto& worker : workers_) worker->end(false);
  }

  void startWorker() {
    auto worker = std::make_unique<Worker>();
    if (const int error = worker->start(program_, store_.get(), limitOption_, calls_.readyLimitMs); error != 0) {
      result_.failure = "Cannot start the thumbnailer " + program_ + ": " + std::strerror(error);
      return;
    }
    workers_.push_back(std::move(worker));
  }

  // Until the nearest deadline of a worker, or the waiting call's interval.
  int pollTimeoutMs() const {
    const auto now = Clock::now();
    auto timeout = std::chrono::milliseconds(kWaitingMs);
    for (const auto& worker : workers_)
      if (worker->state == Worker::State::Starting || worker->state == Worker::State::Busy)
        timeout = std::min(timeout, std::chrono::ceil<std::chrono::milliseconds>(worker->deadline - now));
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, timeout.count()));
  }

  void step() {
    std::vector<pollfd> fds;
    std::vector<Worker*> polled;
    for (auto& worker : workers_) {
      fds.push_back({worker->answerFd(), POLLIN, 0});
      polled.push_back(worker.get());
    }
    if (fds.empty()) return fail("The thumbnailer " + program_ + " ended with pictures left");
    const auto before = Clock::now();
    const int ready = ::poll(fds.data(), fds.size(), pollTimeoutMs());
    if (ready < 0 && errno != EINTR) {
      result_.failure = std::string("Cannot wait for the thumbnailer: ") + std::strerror(errno);
      return;
    }
    // EINTR too: a signal may be what the waiting call is to hear of.
    if (ready <= 0 && Clock::now() - before >= std::chrono::milliseconds(kWaitingMs / 2) && calls_.waiting &&
        !calls_.waiting())
      result_.stopped = true;
    if (ready < 0 && calls_.waiting && !calls_.waiting()) result_.stopped = true;
    for (std::size_t i = 0; i < fds.size() && result_.failure.empty() && !result_.stopped; ++i)
      if (fds[i].revents != 0) readFrom(*polled[i]);
    if (result_.failure.empty() && !result_.stopped) endOverdue();
    workers_.erase(std::remove_if(workers_.begin(), workers_.end(),
                                  [](const auto& w) { return w->state == Worker::State::Ended; }),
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
    if (worker.state == Worker::State::Starting) {
      if (text != kReadyLine) return fail("The thumbnailer " + program_ + " did not start as one");
      worker.state = Worker::State::Ready;
      return giveNext(worker);
    }
    const auto answer = decodeAnswer(text);
    if (!answer || worker.state != Worker::State::Busy)
      return fail("The thumbnailer " + program_ + " answered out of turn");
    const std::size_t job = worker.job;
    worker.job = Worker::kNoJob;
    worker.state = Worker::State::Ready;
    answer_(job, *answer);
    if (!result_.stopped) giveNext(worker);
  }

  void answer_(std::size_t job, const Answer& answer) {
    ++answered_;
    if (!calls_.answered(job, answer)) result_.stopped = true;
  }

  // The next job, or, when none is left, the worker let go at once: it ends while the others
  // finish their last jobs, rather than all of them together at the run's end (a worker's end
  // costs a few milliseconds of unmapping its libraries, more when they end at once).
  void giveNext(Worker& worker) {
    if (todo_.empty()) return worker.letGo(false);
    const std::size_t job = todo_.front();
    todo_.pop_front();
    // A worker gone before it took the job: the job goes to the next one.
    if (worker.give(job, jobs_[job], calls_.jobLimitMs) != 0) {
      worker.job = Worker::kNoJob;
      worker.state = Worker::State::Ready;
      todo_.push_front(job);
    }
  }

  // A busy worker past its job's time is killed and its job answered to be retried; one that
  // never said it was ready is replaced once, and a second such fails the run.
  void endOverdue() {
    const auto now = Clock::now();
    for (auto& each : workers_) {
      Worker& worker = *each;
      if (worker.state != Worker::State::Starting && worker.state != Worker::State::Busy) continue;
      if (now < worker.deadline) continue;
      if (worker.state == Worker::State::Starting) {
        worker.end(true);
        if (++notReady_ > 1) return fail("The thumbnailer " + program_ + " did not say it was ready");
        startWorker();
        continue;
      }
      const std::size_t job = worker.job;
      worker.end(true);
      answer_(job, {AnswerKind::Retry, "the thumbnailer took too long over it"});
      if (result_.stopped) return;
      if (!todo_.empty()) startWorker();
    }
  }

  // A worker whose answers ended: one that never said it was ready could not start; one that
  // ended on a job leaves that picture to be tried again. It is replaced while jobs remain.
  void ended(Worker& worker) {
    const Worker::State was = worker.state;
    const std::size_t job = worker.job;
    const int status = worker.end(false);
    const std::string said = worker.firstErrorLine();
    const std::string why = statusText(status) + (said.empty() ? "" : ": " + said);
    if (was == Worker::State::Starting) return fail("The thumbnailer " + program_ + " did not start (" + why + ")");
    if (was == Worker::State::Busy) answer_(job, {AnswerKind::Retry, "the thumbnailer ended on it (" + why + ")"});
    if (!result_.stopped && !todo_.empty()) startWorker();
  }

  void fail(std::string text) {
    if (result_.failure.empty()) result_.failure = std::move(text);
  }

  const PipeSignalIgnored pipeSignal_;
  const std::string& program_;
  const std::vector<Job>& jobs_;
  const PoolCalls& calls_;
  rt::FileDescriptor store_;
  std::string limitOption_;
  std::deque<std::size_t> todo_;
  std::vector<std::unique_ptr<Worker>> workers_;
  std::size_t answered_ = 0;
  int notReady_ = 0;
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

std::int64_t workerMemoryLimit(int workers) {
  const long pages = ::sysconf(_SC_PHYS_PAGES), pageSize = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return kLeastWorkerMemory;
  const std::int64_t share = std::int64_t{pages} * pageSize / std::max(1, workers);
  return std::max(kLeastWorkerMemory, share);
}

PoolRun runJobs(const std::string& program, const std::vector<Job>& jobs, int workers, const PoolCalls& calls) {
  if (jobs.empty()) return {};
  Run run(program, jobs, calls);
  return run.go(workers);
}

}  // namespace thumbs
