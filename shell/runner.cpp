// The command runner: built-in commands run in-process, any other program is started with
// posix_spawnp on its own argument vector (never through /bin/sh, so no character of a
// scheme field or a path can run anything) and waited for, and how it ended is reported.
#include "shell/runner.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "runtime/interpreter.h"
#include "runtime/posix_io.h"
#include "runtime/search_rules.h"
#include "runtime/str.h"
#include "runtime/terminal.h"

extern char** environ;

namespace shell {
namespace {

std::string& rootSetting() {
  static std::string root = "/";
  return root;
}

std::function<bool(const Command&)>& launchGuard() {
  static std::function<bool(const Command&)> guard;
  return guard;
}

bool isBuiltIn(const Command& c) { return c.builtIn && (c.program == "DIR" || c.program == "LS"); }

// A failure of a built-in command: what failed, then its cause.
std::string builtInNotice(const std::string& what, int error) { return what + ": " + std::strerror(error); }

// Runs a built-in command: how it went, with a notice saying what failed and why.
RunResult runBuiltIn(const Command& c, rt::Listing* names) {
  RunResult result;
  // Output to the screen has no place while curses owns it; the built-ins always redirect.
  const std::string out = c.outputFile.empty() ? "/dev/null" : c.outputFile;
  const std::string first = c.args.size() > 0 ? c.args[0] : std::string();
  const std::string second = c.args.size() > 1 ? c.args[1] : std::string();
  if (c.program == "DIR") {
    result.listing = rt::listDirectory(first, out, names);
    const rt::ListingResult& listed = result.listing;
    if (listed.failed == rt::ListingResult::Failed::Folder)
      result.builtInFailure = builtInNotice("Cannot read folder " + listed.folder, listed.error);
    else if (listed.failed == rt::ListingResult::Failed::Output)
      result.builtInFailure = builtInNotice("Cannot write " + out, listed.error);
    return result;
  }
  errno = 0;
  if (!rt::findFiles(first, second, out)) result.builtInFailure = builtInNotice("Cannot write " + out, errno != 0 ? errno : EIO);
  return result;
}

// The spawn's file actions and attributes, destroyed on every way out.
class SpawnSetup {
 public:
  SpawnSetup() {
    if ((error_ = posix_spawn_file_actions_init(&actions_)) != 0) return;
    haveActions_ = true;
    if ((error_ = posix_spawnattr_init(&attr_)) != 0) return;
    haveAttr_ = true;
  }
  ~SpawnSetup() {
    if (haveAttr_) posix_spawnattr_destroy(&attr_);
    if (haveActions_) posix_spawn_file_actions_destroy(&actions_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  // The first step that fails keeps its error number; the later steps then do nothing, and
  // spawn returns it without starting anything.
  void outputTo(const std::string& file) {
    if (error_ == 0)
      error_ = posix_spawn_file_actions_addopen(&actions_, STDOUT_FILENO, file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                                0666);
  }
  // The child starts with every signal at its default and none blocked, whatever we ignore
  // or block ourselves. It stays in our process group, which is the terminal's foreground
  // group, so it can read the terminal, Ctrl-C reaches it, and Ctrl-Z stops the two of us
  // as one job that the shell's fg continues.
  void signalsAtDefault() {
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    if (error_ == 0) error_ = posix_spawnattr_setsigdefault(&attr_, &all);
    if (error_ == 0) error_ = posix_spawnattr_setsigmask(&attr_, &none);
    if (error_ == 0) error_ = posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  }
  // Returns 0 with *pid set, or the error number of the step or the start that failed.
  int spawn(pid_t* pid, const std::string& program, char* const argv[]) {
    if (error_ == 0) error_ = posix_spawnp(pid, program.c_str(), &actions_, &attr_, argv, environ);
    return error_;
  }

 private:
  posix_spawn_file_actions_t actions_{};
  posix_spawnattr_t attr_{};
  bool haveActions_ = false;
  bool haveAttr_ = false;
  int error_ = 0;
};

// A program that could not be started, with the errno of the failed start.
RunResult notStarted(int error) {
  RunResult result;
  result.startError = error;
  return result;
}

// While a program holds the terminal, a Ctrl-Z is held back from us until the program has
// stopped: a program that tidies the screen before it stops (a pager leaving its alternate
// screen) would otherwise still be drawing when the shell, seeing us stopped, prints its
// prompt. Blocking is not a handler: nothing of ours runs on the signal.
class StopAfterChild {
 public:
  StopAfterChild() {
    sigset_t tstp;
    sigemptyset(&tstp);
    sigaddset(&tstp, SIGTSTP);
    pthread_sigmask(SIG_BLOCK, &tstp, &saved_);
  }
  ~StopAfterChild() {
    // A Ctrl-Z that the program ignored (its job never stopped) is not ours to act on later.
    sigset_t tstp;
    sigemptyset(&tstp);
    sigaddset(&tstp, SIGTSTP);
    const struct timespec now {};
    while (sigtimedwait(&tstp, nullptr, &now) == SIGTSTP) {
    }
    pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
  }
  StopAfterChild(const StopAfterChild&) = delete;
  StopAfterChild& operator=(const StopAfterChild&) = delete;

 private:
  sigset_t saved_{};
};

// The child has stopped: a Ctrl-Z held back for us now stops us too, so the shell sees the job
// stopped only once the program is. The shell's fg continues us both.
void stopBehindChild() {
  sigset_t pending;
  sigemptyset(&pending);
  if (sigpending(&pending) != 0 || !sigismember(&pending, SIGTSTP)) return;
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  pthread_sigmask(SIG_UNBLOCK, &tstp, nullptr);  // the default action stops us here
  pthread_sigmask(SIG_BLOCK, &tstp, nullptr);
}

// Starts the program and waits for it. Returns how it ended, or the errno of a start that
// failed (a program the launch guard refuses reads as not there).
RunResult spawnAndWait(const Command& c) {
  if (launchGuard() && !launchGuard()(c)) return notStarted(ENOENT);
  RunResult result;
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(c.program.c_str()));
  for (const std::string& a : c.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  SpawnSetup setup;
  if (!c.outputFile.empty()) setup.outputTo(c.outputFile);
  setup.signalsAtDefault();
  pid_t pid = 0;
  if ((result.startError = setup.spawn(&pid, c.path.empty() ? c.program : c.path, argv.data())) != 0) return result;

  rt::setForegroundChild(pid);
  int status = 0;
  pid_t waited = 0;
  for (;;) {
    waited = ::waitpid(pid, &status, WUNTRACED);
    if (waited < 0 && errno == EINTR) continue;
    if (waited > 0 && WIFSTOPPED(status)) {
      stopBehindChild();
      continue;
    }
    break;
  }
  if (waited < 0) result.waitError = errno;
  rt::setForegroundChild(0);
  if (waited < 0) return result;
  if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  } else if (WIFEXITED(status)) {
    result.exitStatus = WEXITSTATUS(status);
  }
  return result;
}

// While a child owns the terminal, Ctrl-C and Ctrl-\ are for it, not for us (as system() does).
class IgnoreInterrupts {
 public:
  IgnoreInterrupts() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGINT, &ignore, &savedInt_);
    ::sigaction(SIGQUIT, &ignore, &savedQuit_);
  }
  ~IgnoreInterrupts() {
    ::sigaction(SIGINT, &savedInt_, nullptr);
    ::sigaction(SIGQUIT, &savedQuit_, nullptr);
  }
  IgnoreInterrupts(const IgnoreInterrupts&) = delete;
  IgnoreInterrupts& operator=(const IgnoreInterrupts&) = delete;

 private:
  struct sigaction savedInt_ {};
  struct sigaction savedQuit_ {};
};

// The terminal handed to the child for the guard's lifetime, taken back on every way out
// (an exception from the start included), so the screen is never left with the shell.
class HandOverTerminal {
 public:
  HandOverTerminal() { rt::terminal().suspend(); }
  ~HandOverTerminal() { rt::terminal().resume(); }
  HandOverTerminal(const HandOverTerminal&) = delete;
  HandOverTerminal& operator=(const HandOverTerminal&) = delete;
};

std::string startNotice(const std::string& program, int error) {
  if (program.empty()) return "No program to start";
  if (error == ENOENT || error == ENOTDIR) return "Program not found: " + program;
  if (error == EACCES || error == ENOEXEC || error == EISDIR || error == EPERM)
    return "Program not executable: " + program;
  return "Program could not start: " + program + " (" + std::strerror(error) + ")";
}

// The program as people call it: "/usr/bin/lynx" is lynx.
std::string baseName(const std::string& program) {
  const std::size_t slash = program.find_last_of('/');
  return slash == std::string::npos ? program : program.substr(slash + 1);
}

}  // namespace

Command listingCommand(const std::string& pathAndMask) {
  return {"DIR", {pathAndMask}, "CIN.TXT", "DIR " + pathAndMask + " /O /B > CIN.TXT", true};
}

Command searchCommand(const std::string& name) {
  const std::string& root = searchRoot();
  return {"LS", {root, name}, "CFIND.TXT", "LS " + rt::joinPath(root, name) + " /S /F  /O > CFIND.TXT", true};
}

Command launchCommand(const std::string& program, const std::string& page) {
  Command c;
  c.program = clip(program);
  const std::string arg = clip(page);
  if (!arg.empty()) c.args.push_back(arg);
  c.text = arg.empty() ? c.program : c.program + " " + arg;
  return c;
}

std::string failureLine(const Command& command, const RunResult& result) {
  if (!result.builtInFailure.empty()) return result.builtInFailure;
  if (!result.untrusted.empty()) return "Not run: " + result.untrusted + " can be changed by another user";
  const std::string name = baseName(command.program);
  if (result.startError != 0) return startNotice(command.program, result.startError);
  if (result.waitError != 0)
    return name + ": its end could not be seen (" + std::strerror(result.waitError) + ")";
  if (result.signal != 0) return name + " ended by signal " + std::to_string(result.signal);
  if (result.exitStatus != 0) return name + " ended with status " + std::to_string(result.exitStatus);
  return "";
}

std::optional<RunResult> checkBeforeStart(Command& command) {
  const rt::search::FoundProgram found = rt::search::programOnPath(command.program, ::getenv("PATH"));
  if (found.path.empty()) return notStarted(found.error);
  using Verdict = rt::search::PathTrust::Verdict;
  const rt::search::PathTrust trust = rt::search::trustedPath(found.path, rt::search::currentUser());
  switch (trust.verdict) {
    case Verdict::Trusted:
      command.path = found.path;
      return std::nullopt;
    case Verdict::OwnedByOther:
    case Verdict::WritableByOthers: {
      RunResult refused;
      refused.untrusted = found.path;
      return refused;
    }
    case Verdict::Missing:
      return notStarted(trust.error != 0 ? trust.error : ENOENT);
    case Verdict::NotProgram:
      return notStarted(EACCES);
    case Verdict::LinkLoop:
      return notStarted(ELOOP);
  }
  return notStarted(EACCES);
}

RunResult runResident(const Command& command, rt::Listing* names) {
  if (isBuiltIn(command)) return runBuiltIn(command, names);
  if (command.program.empty()) return notStarted(ENOENT);
  return spawnAndWait(command);
}

RunResult runSwapped(const Command& command, const std::string& returnPrompt) {
  if (isBuiltIn(command)) return runBuiltIn(command, nullptr);
  if (command.program.empty()) return notStarted(ENOENT);
  HandOverTerminal handOver;
  IgnoreInterrupts guard;
  StopAfterChild stopOrder;
  RunResult result = spawnAndWait(command);
  // What the program printed is still on the screen: the user reads it with the reason.
  if (result.startError == 0 && !result.ok() && !returnPrompt.empty()) {
    rt::terminal().keyWhileHandedOver({failureLine(command, result), returnPrompt});
    result.keyTaken = true;
  }
  return result;
}

void setSearchRoot(const std::string& root) { rootSetting() = root; }
void setLaunchGuard(std::function<bool(const Command&)> guard) { launchGuard() = std::move(guard); }
const std::string& searchRoot() { return rootSetting(); }

}  // namespace shell
