// The command line, read with getopt_long against the table of commands. The leading "+" of
// the first option string stops at the first argument that is not an option, so the options
// before a command are Corvik's and those after it the command's; the leading ":" lets us
// word the errors ourselves.
#include "app/command_line.h"

#include <getopt.h>

#include "build_settings.h"

namespace cli {

namespace {

constexpr OptionEntry kOptions[] = {
    {"thumbnails", kThumbnails, "first make the pictures' thumbnails and show those"},
    {"html5", kHtml5, "the modern gallery: HTML5 pages with 1x and 2x thumbnails"},
    {"exact", kExact, "only the scheme of exactly this description"},
    {"all", kAll, "every scheme whose switch is Create, in key order"},
    {"replace", kReplace, "replace the schemes whose descriptions exist already"},
    {"json", kJson, "JSON, as list --json writes it"},
    {"dry-run", kDryRun, "say what would be done, and change nothing"},
};

// The synopsis column of the usage: a command's summary starts at this column.
constexpr std::size_t kSummaryColumn = 21;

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
  const CommandEntry& entry = *out.command;
  constexpr int kHelp = 'h', kFirst = 256;  // an option's code: kFirst + its place in kOptions
  std::vector<option> longOptions;
  for (std::size_t i = 0; i < std::size(kOptions); ++i)
    if ((entry.options & kOptions[i].bit) != 0)
      longOptions.push_back({kOptions[i].name.data(), no_argument, nullptr, kFirst + static_cast<int>(i)});
  longOptions.push_back({"help", no_argument, nullptr, kHelp});
  longOptions.push_back({nullptr, 0, nullptr, 0});

  optind = 0;  // glibc: start afresh on this argument vector
  // The leading "-" hands each argument over in its place, as code 1.
  for (int c; (c = getopt_long(argc, argv, "-:h", longOptions.data(), nullptr)) != -1;) {
    if (c == 1) {
      out.arguments.emplace_back(optarg);
    } else if (c == kHelp) {
      out.help = true;
    } else if (c >= kFirst) {
      out.options |= kOptions[c - kFirst].bit;
    } else {
      error = std::string(entry.name) + ": " + optionError(c, argv);
      return false;
    }
  }
  out.arguments.insert(out.arguments.end(), argv + optind, argv + argc);
  if (out.help) return true;  // the usage is asked for: the rest does not matter
  if (const unsigned exclusive = out.options & entry.oneOf; (exclusive & (exclusive - 1)) != 0) {
    std::string given;
    for (const OptionEntry& o : kOptions)
      if ((exclusive & o.bit) != 0) given += (given.empty() ? "--" : " and --") + std::string(o.name);
    error = std::string(entry.name) + ": " + given + " do not go together";
    return false;
  }
  const auto count = static_cast<int>(out.arguments.size());
  if ((out.options & entry.instead) != 0) {
    if (count > 0 || (out.options & entry.withArguments) != 0) {
      error = std::string(entry.insteadError);
      return false;
    }
    return true;
  }
  if (count < entry.lower || (entry.upper >= 0 && count > entry.upper)) {
    error = std::string(entry.countError);
    return false;
  }
  return true;
}

// "  name ARGUMENTS [--option]" and the summary beside or under it, each line indented.
std::string listed(const CommandEntry& c, const std::string& synopsis) {
  std::string out = "  " + synopsis;
  std::string_view summary = c.summary;
  bool first = true;
  while (!summary.empty()) {
    const std::size_t end = summary.find('\n');
    const std::string_view line = summary.substr(0, end);
    if (first && out.size() + 2 <= kSummaryColumn) {
      out.resize(kSummaryColumn, ' ');
    } else {
      out += "\n" + std::string(kSummaryColumn, ' ');
    }
    out += line;
    first = false;
    summary = end == std::string_view::npos ? std::string_view() : summary.substr(end + 1);
  }
  return out + "\n";
}

// "show DESCRIPTION [--exact] [--json]"; "page DESCRIPTION|--all [--thumbnails] ...".
std::string synopsis(const CommandEntry& c) {
  std::string out(c.name);
  if (!c.arguments.empty()) out += " " + std::string(c.arguments);
  for (const OptionEntry& o : kOptions)
    if ((c.instead & o.bit) != 0) out += "|--" + std::string(o.name);
  for (const OptionEntry& o : kOptions)
    if ((c.options & o.bit) != 0 && (c.instead & o.bit) == 0) out += " [--" + std::string(o.name) + "]";
  return out;
}

}  // namespace

std::span<const OptionEntry> allOptions() { return kOptions; }

const CommandEntry* findCommand(std::string_view name) {
  for (const CommandEntry& c : commands())
    if (c.name == name) return &c;
  return nullptr;
}

bool parse(int argc, char* argv[], Invocation& out, std::string& error) {
  out = Invocation{};
  if (argc <= 1) return true;
  static const option kGlobal[] = {{"help", no_argument, nullptr, 'h'},
                                   {"version", no_argument, nullptr, 'V'},
                                   {nullptr, 0, nullptr, 0}};
  opterr = 0;
  optind = 0;
  bool help = false, version = false, directory = false;
  for (int c; (c = getopt_long(argc, argv, "+:C:hV", kGlobal, nullptr)) != -1;) {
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
    out.command = help ? findCommand("help") : findCommand("version");
    return true;
  }
  if (optind == argc) {
    // Options alone: the interactive program takes none.
    error = directory ? "-C DIR needs a command after it" : "a command is needed";
    return false;
  }
  out.command = findCommand(argv[optind]);
  if (out.command == nullptr || out.command->summary.empty()) {
    out.command = nullptr;
    error = "unknown command '" + std::string(argv[optind]) + "'";
    return false;
  }
  return parseCommand(argc - optind, argv + optind, out, error);
}

std::string usage() {
  std::string out =
      "Usage: corvik [-C DIR] COMMAND [ARGUMENTS]\n"
      "       corvik                 start Corvik on this terminal\n"
      "\n"
      "Commands (they need no terminal):\n";
  for (const CommandEntry& c : commands())
    if (!c.summary.empty()) out += listed(c, synopsis(c));
  out +=
      "\n"
      "Options:\n"
      "  -C DIR             work in DIR, where the record files are\n"
      "  -h, --help         print this help and end (after a command: its own help)\n"
      "  -V, --version      print the version and end\n"
      "\n"
      "Exit status: 0 done, 1 failed (the reason on standard error), 2 a usage error.\n";
  return out;
}

std::string usage(const CommandEntry& c) {
  std::string out = "Usage: corvik [-C DIR] " + synopsis(c) + "\n\n";
  for (std::string_view summary = c.summary; !summary.empty();) {
    const std::size_t end = summary.find('\n');
    out += "  " + std::string(summary.substr(0, end)) + "\n";
    summary = end == std::string_view::npos ? std::string_view() : summary.substr(end + 1);
  }
  std::string options;
  for (const OptionEntry& o : kOptions) {
    if ((c.options & o.bit) == 0) continue;
    std::string line = "  --" + std::string(o.name);
    line.resize(std::max(line.size() + 2, kSummaryColumn - 2), ' ');
    options += line + std::string(o.help) + "\n";
  }
  if (!options.empty()) out += "\nOptions:\n" + options;
  if (c.details != nullptr) out += "\n" + c.details();
  return out;
}

std::string usageError(const std::string& error, const CommandEntry* command) {
  std::string more = "Try 'corvik --help'";
  if (command != nullptr && command->name != "help") more += " or 'corvik help " + std::string(command->name) + "'";
  return "corvik: " + error + "\n" + more + " for more information.\n";
}

std::string versionLine() { return std::string("corvik ") + build::kVersion; }

}  // namespace cli
