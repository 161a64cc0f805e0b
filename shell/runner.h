// The command runner: hands a command to our command interpreter and waits for it to end.
// Nothing goes through /bin/sh: a command is a program (or one of the interpreter's built-in
// commands) with its arguments, plus the text form a DOS-style command line would read.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "runtime/interpreter.h"

namespace shell {

struct Command {
  std::string program;             // the program started, or the built-in command's name
  std::vector<std::string> args;
  std::string outputFile;          // where the output goes ("CIN.TXT"), "" for the screen
  std::string text;                // the command line as shown ("DIR C:\PICS\*.JPG /O /B > CIN.TXT")
  // Set only by listingCommand and searchCommand: a program that happens to be named "DIR" or
  // "LS" is still a program to start.
  bool builtIn = false;
  // The file to start, once checkBeforeStart has found and checked it; "" starts `program` as
  // posix_spawnp finds it. `program` stays the name the program is given and is known by.
  std::string path{};
};

// The listing: "DIR " + path + mask + " /O /B > CIN.TXT".
Command listingCommand(const std::string& pathAndMask);
// The program search: "LS " + root + name + " /S /F  /O > CFIND.TXT".
Command searchCommand(const std::string& name);
// A browser or viewer on one argument, the page's path.
Command launchCommand(const std::string& program, const std::string& page);

// How a command went. A program that could not start has startError set and nothing else.
struct RunResult {
  int startError = 0;   // the errno of a program that could not be started; 0 when it ran
  int waitError = 0;    // the errno of a wait that could not see the program end
  int exitStatus = 0;   // the status it exited with
  int signal = 0;       // the signal that ended it; 0 when it exited
  bool keyTaken = false;  // runSwapped only: the return key was taken with the terminal handed over
  // A built-in command that failed (a folder that cannot be listed, an output file that cannot
  // be written): what and why, whole ("Cannot read folder pics/: Permission denied"); "" when
  // it did its work. A screen that shows it cuts it to what it can show.
  std::string builtInFailure;
  // A program not started because someone else could change it: the path checked.
  std::string untrusted{};
  // The listing only: how each of its steps went (the folder, a missing one, the errno).
  rt::ListingResult listing;
  bool ok() const {
    return startError == 0 && waitError == 0 && exitStatus == 0 && signal == 0 && builtInFailure.empty() &&
           untrusted.empty();
  }
};

// One line saying what went wrong, naming the program ("lynx ended by signal 9", "Program not
// found: /opt/lynx", "Not run: /opt/lynx can be changed by another user") or the built-in's
// failure; "" when the result is ok.
std::string failureLine(const Command& command, const RunResult& result);

// The trust rule (rt::search::trustedPath), applied to a program just before it is started: a
// bare name is first looked up in PATH as posix_spawnp would look it up, and the file found is
// the one checked and then started (command.path). Returns nothing when it may start; else how
// the start went without it: `untrusted` set when someone else could change what would run, or
// the errno of a program that is not there or not a program, as a start that failed reads.
std::optional<RunResult> checkBeforeStart(Command& command);

// Runs with the program staying resident (the screen stays ours). Returns when it has ended,
// with how it went. For the listing, `names` (when given) gets the names it wrote as well.
RunResult runResident(const Command& command, rt::Listing* names = nullptr);
// Runs with the terminal handed over to the command, taken back (and redrawn) when it ends.
// The screen last presented stays in view while the program runs, on a terminal cleared of
// what was there before (Terminal::suspend), so the caller presents what the user is to see
// meanwhile before it calls. When the program ran and failed and returnPrompt is not empty,
// the terminal stays handed over a little longer: below the program's output go its failure
// line and returnPrompt, and one key is taken (keyTaken) before the terminal is taken back.
// A program that could not start leaves the key to the caller, with the terminal taken back.
RunResult runSwapped(const Command& command, const std::string& returnPrompt = "");

// Settings for tests and safety: the root the program search walks ("/" by default).
void setSearchRoot(const std::string& root);
const std::string& searchRoot();
// For tests: asked before any program is started; a command it refuses is not started and
// reads as a program that is not there. Built-in commands are not asked. None by default.
void setLaunchGuard(std::function<bool(const Command&)> guard);

}  // namespace shell
