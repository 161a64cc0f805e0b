// The command line: no arguments starts the interactive program; a command makes Corvik a
// program for scripts, which needs no terminal.
#pragma once

#include <string>

namespace cli {

enum class Command { Interactive, Help, Version, Page, List };

struct Invocation {
  Command command = Command::Interactive;
  std::string directory;    // -C DIR: the folder to work in; "" for the current one
  std::string description;  // page: the scheme asked for
  bool json = false;        // list --json
  bool thumbnails = false;  // page --thumbnails
};

// Reads the arguments with getopt_long. False for a usage error, with `error` saying what
// was wrong ("unknown option '--x'").
bool parse(int argc, char* argv[], Invocation& out, std::string& error);

// The usage text, ending in a newline.
std::string usage();
// "corvik 10.0.0".
std::string versionLine();

}  // namespace cli
