// The command line: no arguments starts the interactive program; a command makes Corvik a
// program for scripts, which needs no terminal. Every command is one entry of the table of
// commands (command_table.cpp), which holds all that the parser, the usage and the dispatch
// need to know of it.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

// The options of the commands, each one bit of Invocation::options.
enum Option : unsigned {
  kJson = 1u << 0,        // list, show, export: JSON
  kThumbnails = 1u << 1,  // page: make the thumbnails first
  kExact = 1u << 2,       // page, show: only the scheme of exactly this description
  kReplace = 1u << 3,     // import: replace the schemes that exist
  kDryRun = 1u << 4,      // page, prune: say what would be done, do nothing
  kAll = 1u << 5,         // page: every scheme whose switch is Create, in place of a DESCRIPTION
  kHtml5 = 1u << 6,       // page: the modern gallery instead
};

// One option as the usage shows it: "--json" and what it does.
struct OptionEntry {
  std::string_view name;  // without the dashes: "json"
  Option bit;
  std::string_view help;  // one line
};
// Every option a command may take, in the order the usage lists them.
std::span<const OptionEntry> allOptions();

struct Invocation;

// A command and everything about it: its name, the options it takes, how many arguments, its
// usage, and the function that runs it.
struct CommandEntry {
  std::string_view name{};
  std::string_view arguments{};    // as the usage shows them: "DESCRIPTION [FIELD=VALUE ...]"
  int lower = 0;                   // how many arguments it takes at least
  int upper = 0;                   // and at most; -1 for no limit
  std::string_view countError{};   // what a wrong count is told: "show takes one DESCRIPTION"
  unsigned options = 0;            // the Option bits it takes
  // Options that stand in place of the arguments ("page --all"): given one, the command takes
  // no argument, nor any of `withArguments` (options about the arguments: "--exact"); the
  // usage shows them as the arguments' other choice ("DESCRIPTION|--all").
  unsigned instead = 0;
  unsigned withArguments = 0;
  std::string_view insteadError{};  // what a wrong use is told: "page --all takes no DESCRIPTION"

  unsigned oneOf = 0;              // of these Option bits, at most one may be given
  std::string_view summary{};      // what it does: lines of the usage, each ending in "\n"
  std::string (*details)() = nullptr;  // more for the command's own usage, if any
  bool inFolder = true;            // works in the folder of -C DIR (help and version do not)
  int (*exec)(const Invocation&) = nullptr;  // returns the exit status
};

// The commands, in the order the usage lists them.
std::span<const CommandEntry> commands();
// The command of this name; null when there is none.
const CommandEntry* findCommand(std::string_view name);

struct Invocation {
  const CommandEntry* command = nullptr;  // null: the interactive program
  std::string directory;                  // -C DIR: the folder to work in; "" for the current one
  std::vector<std::string> arguments;     // the command's arguments, in order
  unsigned options = 0;                   // the Option bits given
  bool help = false;                      // COMMAND --help: print the command's usage instead
  bool has(Option o) const { return (options & o) != 0; }
};

// Reads the arguments with getopt_long. False for a usage error, with `error` saying what
// was wrong in one line ("unknown option '--x'"); out.command then names the command when
// the error lies in its part of the line.
bool parse(int argc, char* argv[], Invocation& out, std::string& error);

// The usage of every command, ending in a newline.
std::string usage();
// The usage of one command: its synopsis, what it does and its options.
std::string usage(const CommandEntry& command);
// What a usage error prints on standard error: the error and where to read more.
std::string usageError(const std::string& error, const CommandEntry* command);
// "corvik 10.0.0".
std::string versionLine();

}  // namespace cli
