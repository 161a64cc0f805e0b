// The command runner: built-in commands run in-process, any other program is started with
// posix_spawnp on its own argument vector (never through /bin/sh, so no character of a
// scheme field or a path can run anything) and waited for.
#include "shell/runner.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "data/str.h"
#include "runtime/interpreter.h"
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

// A failure of a built-in command as the message box shows it: what failed, then its cause,
// cut to the box's 45 characters.
std::string builtInNotice(const std::string& what, int error) {
  return (what + ": " + std::strerror(error)).substr(0, 45);
}

// Runs a built-in command. Returns "", or a notice saying what failed and why.
std::string runBuiltIn(const Command& c) {
  // Output to the screen has no place while curses owns it; the built-ins always redirect.
  const std::string out = c.outputFile.empty() ? "/dev/null" : c.outputFile;
  const std::string first = c.args.size() > 0 ? c.args[0] : std::string();
  const std::string second = c.args.size() > 1 ? c.args[1] : std::string();
  if (c.program == "DIR") {
    const rt::ListingResult listed = rt::listDirectory(first, out);
    if (listed.failed == rt::ListingResult::Failed::Folder) return builtInNotice("Cannot read folder", listed.error);
    if (listed.failed == rt::ListingResult::Failed::Output) return builtInNotice("Cannot write " + out, listed.error);
    return "";
  }
  errno = 0;
  if (!rt::findFiles(first, second, out)) return builtInNotice("Cannot write " + out, errno != 0 ? errno : EIO);
  return "";
}

// Starts the program and waits for it. Returns 0, or the errno of a start that failed.
int spawnAndWait(const Command& c) {
  if (launchGuard() && !launchGuard()(c)) return ENOENT;
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(c.program.c_str()));
  for (const std::string& a : c.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!c.outputFile.empty())
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, c.outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0666);

  // The child starts with every signal at its default and none blocked, whatever we ignore
  // or block ourselves. It stays in our process group, which is the terminal's foreground
  // group, so it can read the terminal and Ctrl-C reaches it.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, c.program.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return rc;

  rt::setForegroundChild(pid);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  rt::setForegroundChild(0);
  return 0;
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
  if (error == ENOENT || error == ENOTDIR) return "Program not found: " + program;
  if (error == EACCES || error == ENOEXEC || error == EISDIR || error == EPERM)
    return "Program not executable: " + program;
  return "Program could not start: " + program + " (" + std::strerror(error) + ")";
}

}  // namespace

Command listingCommand(const std::string& pathAndMask) {
  return {"DIR", {pathAndMask}, "CIN.TXT", "DIR " + pathAndMask + " /O /B > CIN.TXT", true};
}

Command searchCommand(const std::string& name) {
  const std::string& root = searchRoot();
  const std::string shown = root.empty() || root.back() == '/' ? root : root + "/";
  return {"LS", {root, name}, "CFIND.TXT", "LS " + shown + name + " /S /F  /O > CFIND.TXT", true};
}

Command launchCommand(const std::string& program, const std::string& page) {
  Command c;
  c.program = clip(program);
  const std::string arg = clip(page);
  if (!arg.empty()) c.args.push_back(arg);
  c.text = arg.empty() ? c.program : c.program + " " + arg;
  return c;
}

std::string runResident(const Command& command) {
  if (isBuiltIn(command)) return runBuiltIn(command);
  if (!command.program.empty()) spawnAndWait(command);
  return "";
}

std::string runSwapped(const Command& command) {
  if (isBuiltIn(command)) {
    runBuiltIn(command);
    return "";
  }
  if (command.program.empty()) return "No program to start";
  int error = 0;
  {
    HandOverTerminal handOver;
    IgnoreInterrupts guard;
    error = spawnAndWait(command);
  }
  return error == 0 ? std::string() : startNotice(command.program, error);
}

void setSearchRoot(const std::string& root) { rootSetting() = root; }
void setLaunchGuard(std::function<bool(const Command&)> guard) { launchGuard() = std::move(guard); }
const std::string& searchRoot() { return rootSetting(); }

}  // namespace shell
