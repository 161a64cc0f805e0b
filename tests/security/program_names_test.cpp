// A program to launch is always started, whatever it is named: a browser configured as "DIR"
// or "LS" is not taken for the interpreter's built-in listing or search.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "shell/runner.h"
#include "tests/support/harness.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Program;
using testing_support::ScratchDir;

TEST(ProgramNames, LaunchesNamedLikeBuiltInsAreStartedAsPrograms) {
  ScratchDir dir;
  Program program;
  dir.write("LISTED.TXT", "x");
  fs::permissions(dir.path() / "LISTED.TXT", fs::perms::owner_all);  // a program, so the search takes it
  int asked = 0;
  shell::setLaunchGuard([&asked](const shell::Command&) {
    ++asked;
    return false;  // refused: nothing on the machine is started
  });
  for (const char* name : {"DIR", "LS"}) {
    SCOPED_TRACE(name);
    const int before = asked;
    const shell::Command launch = shell::launchCommand(name, "*.TXT");
    const shell::RunResult result = shell::runSwapped(launch);
    EXPECT_EQ(asked, before + 1) << "the launch never reached the program start";
    EXPECT_EQ(shell::failureLine(launch, result), std::string("Program not found: ") + name);
    shell::runResident(shell::launchCommand(name, "*.TXT"));
    EXPECT_EQ(asked, before + 2);
  }
  // The listing and the search still run as built-ins, without asking.
  shell::setSearchRoot(dir.path().string());
  shell::runResident(shell::listingCommand("LISTED.*"));
  shell::runResident(shell::searchCommand("LISTED.TXT"));
  shell::setSearchRoot("/");
  shell::setLaunchGuard(nullptr);
  EXPECT_EQ(asked, 4);
  EXPECT_EQ(dir.read("CIN.TXT"), "LISTED.TXT\r\n");
  EXPECT_EQ(dir.read("CFIND.TXT"), (dir.path() / "LISTED.TXT").string() + "\r\n");
}

}  // namespace
