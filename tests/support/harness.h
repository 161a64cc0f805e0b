// Test support: a scratch directory to run in, and a clean program state driven by a script.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "runtime/script_terminal.h"

namespace testing_support {

// Creates a fresh temporary directory and makes it current; on destruction goes back and
// removes it.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  const std::filesystem::path& path() const { return path_; }
  // Writes a file (relative to the scratch directory) with the given bytes.
  void write(const std::string& name, const std::string& bytes) const;
  std::string read(const std::string& name) const;
  bool exists(const std::string& name) const;

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
};

// A clean program: shared state reset, no screens open, the script terminal installed, and
// ending the program throws scr::ProgramEnded instead of exiting.
// Built apart from the rest (program.cpp, the corvik_test_program library) as it needs the
// screen layer; a test using it links that library.
class Program {
 public:
  Program();
  ~Program();
  rt::ScriptTerminal& keys() { return terminal_; }
  rt::ScriptTerminal& term() { return terminal_; }
  // Runs a procedure until it returns, the script runs out, or the program is ended.
  // Returns how it stopped.
  enum class Outcome { Returned, ScriptEnded, ProgramEnded };
  Outcome run(const std::function<void()>& procedure);

 private:
  rt::ScriptTerminal terminal_;
};

// Makes `folder` and every folder missing above it, each of mode 0755 whatever the umask, so
// that a program put there is one the trust rule passes: no folder on the way that group or
// others may write. Folders that were there already are left as they are.
void makeClosedFolders(const std::filesystem::path& folder);

// Whether the tests run on a build machine (CI set, and not to "", "0" or "false"): there a
// checker that is missing fails its test, where elsewhere the test may be skipped.
bool onBuildMachine();

// The source tree and the fixtures folder.
std::filesystem::path sourceDir();
std::filesystem::path fixturesDir();
std::string readFile(const std::filesystem::path& p);

}  // namespace testing_support
