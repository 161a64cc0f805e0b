// The command runner: hands a command to our command interpreter and waits for it to end.
// Nothing goes through /bin/sh: a command is a program (or one of the interpreter's built-in
// commands) with its arguments, plus the text form a DOS-style command line would read.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace shell {

struct Command {
  std::string program;             // the program started, or the built-in command's name
  std::vector<std::string> args;
  std::string outputFile;          // where the output goes ("CIN.TXT"), "" for the screen
  std::string text;                // the command line as shown ("DIR C:\PICS\*.JPG /O /B > CIN.TXT")
  // Set only by listingCommand and searchCommand: a program that happens to be named "DIR" or
  // "LS" is still a program to start.
  bool builtIn = false;
};

// The listing: "DIR " + path + mask + " /O /B > CIN.TXT".
Command listingCommand(const std::string& pathAndMask);
// The program search: "LS " + root + name + " /S /F  /O > CFIND.TXT".
Command searchCommand(const std::string& name);
// A browser or viewer on one argument, the page's path.
Command launchCommand(const std::string& program, const std::string& page);

// Runs with the program staying resident (the screen stays ours). Returns when it has ended:
// "" when it ran, or for a built-in command that failed (a folder that cannot be listed, an
// output file that cannot be written) a notice of at most 45 characters saying what and why.
std::string runResident(const Command& command);
// Runs with the terminal handed over to the command, taken back (and redrawn) when it ends.
// Returns "" when the program ran, otherwise a one-line notice naming what could not start.
std::string runSwapped(const Command& command);

// Settings for tests and safety: the root the program search walks ("/" by default).
void setSearchRoot(const std::string& root);
const std::string& searchRoot();
// For tests: asked before any program is started; a command it refuses is not started and
// reads as a program that is not there. Built-in commands are not asked. None by default.
void setLaunchGuard(std::function<bool(const Command&)> guard);

}  // namespace shell
