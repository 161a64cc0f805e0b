// The command line, read with getopt_long. The leading "+" in every option string stops at
// the first argument that is not an option, so the options before a command are Corvik's and
// those after it the command's; the leading ":" lets us word the errors ourselves.
#include "app/command_line.h"

#include <getopt.h>

#include <string_view>
#include <vector>

#include "build_settings.h"

namespace cli {

namespace {

// What getopt_long reported for the option it could not take.
std::string optionError(int code, char* argv[]) {
  const std::string given = optind > 0 ? argv[optind - 1] : "";
  if (code == ':') return "option '" + given + "' needs an argument";
  if (const std::size_t eq = given.find('='); optopt != 0 && given.rfind("--", 0) == 0 && eq != std::string::npos)
    return "option '" + given.substr(0, eq) + "' takes no argument";
  // A short option is reported by its letter: it may stand inside a cluster such as "-Vx".
  if (given.rfind("--", 0) != 0 && optopt != 0) return std::string("unknown option '-") + static_cast<char>(optopt) + "'";
  return "unknown option '" + given + "'";
}

// The command's own options and arguments; argv[0] is the command's name. Its options may
// come before or after its arguments ("page Winter --thumbnails"); after "--" all are arguments.
bool parseCommand(int argc, char* argv[], Invocation& out, std::string& error) {
  const std::string_view name = argv[0];
  static const option kListOptions[] = {{"json", no_argument, nullptr, 'j'}, {nullptr, 0, nullptr, 0}};
  static const option kPageOptions[] = {{"thumbnails", no_argument, nullptr, 't'}, {nullptr, 0, nullptr, 0}};
  const bool list = name == "list";
  if (!list && name != "page") {
    error = "unknown command '" + std::string(name) + "'";
    return false;
  }
  std::vector<char*> arguments;
  optind = 0;  // glibc: start afresh on this argument vector
  // The leading "-" hands each argument over in its place, as code 1.
  for (int c; (c = getopt_long(argc, argv, "-:", list ? kListOptions : kPageOptions, nullptr)) != -1;) {
    switch (c) {
      case 1: arguments.push_back(optarg); continue;
      case 'j': out.json = true; continue;
      case 't': out.thumbnails = true; continue;
      default: error = optionError(c, argv); return false;
    }
  }
  arguments.insert(arguments.end(), argv + optind, argv + argc);
  const auto operands = arguments.size();
  if (list) {
    out.command = Command::List;
    if (operands == 0) return true;
    error = "list takes no arguments";
    return false;
  }
  out.command = Command::Page;
  if (operands != 1) {
    error = "page takes one DESCRIPTION (quote a description with blanks in it)";
    return false;
  }
  out.description = arguments.front();
  return true;
}

}  // namespace

bool parse(int argc, char* argv[], Invocation& out, std::string& error) {
  out = Invocation{};
  if (argc <= 1) return true;
  static const option kOptions[] = {{"help", no_argument, nullptr, 'h'},
                                    {"version", no_argument, nullptr, 'V'},
                                    {nullptr, 0, nullptr, 0}};
  opterr = 0;
  optind = 0;
  bool help = false, version = false, directory = false;
  for (int c; (c = getopt_long(argc, argv, "+:C:hV", kOptions, nullptr)) != -1;) {
    switch (c) {
      case 'C':
        out.directory = optarg;
        directory = true;
        break;
      case 'h': help = true; break;
      case 'V': version = true; break;
      default: error = optionError(c, argv); return false;
    }
  }
  if (help || version) {
    if (optind < argc) {
      error = std::string("nothing may follow ") + (help ? "--help" : "--version");
      return false;
    }
    out.command = help ? Command::Help : Command::Version;
    return true;
  }
  if (optind == argc) {
    // Options alone: the interactive program takes none.
    error = directory ? "-C DIR needs a command after it" : "a command is needed";
    return false;
  }
  return parseCommand(argc - optind, argv + optind, out, error);
}

std::string usage() {
  return "Usage: corvik [-C DIR] COMMAND [ARGUMENTS]\n"
         "       corvik                 start Corvik on this terminal\n"
         "\n"
         "Commands (they need no terminal):\n"
         "  page DESCRIPTION [--thumbnails]\n"
         "                     make the page of the scheme with this description, in the\n"
         "                     folder worked in; letter case and trailing blanks do not\n"
         "                     count, and the start of one description is enough;\n"
         "                     --thumbnails: first make the pictures' thumbnails (in the\n"
         "                     folder CRVTHUMB beside them), and show those on the page\n"
         "  list [--json]      every scheme's description and page file name, tab-separated;\n"
         "                     --json: every field of every scheme, as a JSON array\n"
         "\n"
         "Options:\n"
         "  -C DIR             work in DIR, where the record files are\n"
         "  -h, --help         print this help and end\n"
         "  -V, --version      print the version and end\n"
         "\n"
         "Exit status: 0 done, 1 the command failed (the reason on standard error), 2 usage.\n";
}

std::string versionLine() { return std::string("corvik ") + build::kVersion; }

}  // namespace cli
