// The table of commands, one entry each (its name, arguments, options, usage and the function
// that runs it), and the dispatch from an invocation to its entry; help and version.
//
// A new command is one entry here and its function in the file of its family; a new option is
// one line of kOptions (command_line.cpp) and its bit in the entries that take it.
#include <cstdio>
#include <string>

#include "app/commands.h"
#include "app/scheme_fields.h"

namespace cli {

namespace {

int helpCommand(const Invocation& invocation) {
  // Also the way of a bare "corvik --help", which parse() turns into this command without
  // arguments. More than one argument never arrives through parse(), as the entry's upper limit is
  // 1.
  if (invocation.arguments.empty()) {
    std::fputs(usage().c_str(), stdout);
    return finish(true);
  }
  const CommandEntry* command = findCommand(invocation.arguments.front());
  // The same test as in parse(): an entry without a summary cannot be called by name, so "help
  // version" is answered as an unknown command.
  if (command == nullptr || command->summary.empty()) {
    // No command is passed on, so the hint names just the general help. This goes to standard
    // error with status 2, while the help itself goes to standard output with status 0.
    std::fputs(usageError("help: unknown command '" + invocation.arguments.front() + "'", nullptr).c_str(), stderr);
    return kUsage;
  }
  std::fputs(usage(*command).c_str(), stdout);
  // Status 0 still depends on the flush: help written to a full disk ends with kFailed.
  return finish(true);
}

// parse() picks this entry for --version or -V, and refuses anything that follows on the line.
int versionCommand(const Invocation&) {
  std::printf("%s\n", versionLine().c_str());
  return finish(true);
}

// Members left out keep the defaults of CommandEntry: no options, no details, work in the folder.
// Those given must follow its order of declaration. In page, kThumbnails | kHtml5 is 2 | 64 = 66;
// with both given, 66 & 65 leaves 64, not zero, so parsing fails, while one alone leaves 0. "page
// --all" passes without a DESCRIPTION because `instead` is handled before the lower limit of 1 is
// checked; adding --exact brings insteadError.
const CommandEntry kCommands[] = {
    {.name = "page",
     .arguments = "DESCRIPTION",
     .lower = 1,
     .upper = 1,
     .countError = "page takes one DESCRIPTION (quote a description with blanks in it), or --all",
     .options = kThumbnails | kHtml5 | kExact | kAll | kDryRun,
     .instead = kAll,
     .withArguments = kExact,
     .insteadError = "page --all takes no DESCRIPTION (nor --exact)",
     .oneOf = kThumbnails | kHtml5,
     .summary = "make the page of the scheme with this description, in the\n"
                "folder worked in; letter case and trailing blanks do not\n"
                "count, and the start of one description is enough (with\n"
                "--exact it is not); --thumbnails: first make the pictures'\n"
                "thumbnails (in the folder CRVTHUMB beside them), and show\n"
                "those on the page; --html5: the modern gallery as Alt-H\n"
                "makes it, numbered HTML5 pages of every picture with\n"
                "thumbnails of two sizes; --all: the page of every scheme\n"
                "whose switch is Create, in key order, going on past one\n"
                "that fails; --dry-run: say what making the page would add,\n"
                "remove and change, and write nothing\n",
     .exec = pageCommand},
    {.name = "list",
     .lower = 0,
     .upper = 0,
     .countError = "list takes no arguments",
     .options = kJson,
     .summary = "every scheme's description and page file name, tab-\n"
                "separated, in the order of the scheme list; --json: every\n"
                "field of every scheme, as a JSON array\n",
     .exec = listCommand},
    {.name = "show",
     .arguments = "DESCRIPTION",
     .lower = 1,
     .upper = 1,
     .countError = "show takes one DESCRIPTION (quote a description with blanks in it)",
     .options = kExact | kJson,
     .summary = "one scheme, found as page finds it: a FIELD=VALUE line for\n"
                "each field; --json: as one JSON object\n",
     .exec = showCommand},
    {.name = "add",
     .arguments = "DESCRIPTION [FIELD=VALUE ...]",
     .lower = 1,
     .upper = -1,
     .countError = "add takes a DESCRIPTION and then FIELD=VALUE arguments",
     .summary = "add a scheme: the defaults of CDEF.DAT with these fields,\n"
                "each checked as the scheme form checks it\n",
     .details = fieldsHelp,
     .exec = addCommand},
    {.name = "set",
     .arguments = "DESCRIPTION FIELD=VALUE ...",
     .lower = 2,
     .upper = -1,
     .countError = "set takes a DESCRIPTION and at least one FIELD=VALUE",
     .summary = "change fields of the scheme of exactly this description\n"
                "(letter case and trailing blanks aside)\n",
     .details = fieldsHelp,
     .exec = setCommand},
    {.name = "remove",
     .arguments = "DESCRIPTION",
     .lower = 1,
     .upper = 1,
     .countError = "remove takes one DESCRIPTION (quote a description with blanks in it)",
     .summary = "remove the scheme of exactly this description\n",
     .exec = removeCommand},
    {.name = "export",
     .lower = 0,
     .upper = 0,
     .countError = "export takes no arguments (it writes to standard output)",
     .options = kJson,
     .summary = "every scheme as a JSON array, as list --json writes it\n",
     .exec = exportCommand},
    {.name = "import",
     .arguments = "FILE|-",
     .lower = 1,
     .upper = 1,
     .countError = "import takes one FILE (- for standard input)",
     .options = kReplace,
     .summary = "add the schemes of a JSON array as export writes it, all\n"
                "or none; a description that exists is an error, unless\n"
                "--replace: then that scheme is replaced\n",
     .details = importHelp,
     .exec = importCommand},
    {.name = "prune",
     .lower = 0,
     .upper = 0,
     .countError = "prune takes no arguments",
     .options = kDryRun,
     .summary = "remove from the thumbnail folders of the schemes' pictures\n"
                "the sizes no scheme takes any more and the thumbnails of\n"
                "pictures gone; --dry-run: say what would go, remove nothing\n",
     .exec = pruneCommand},
    {.name = "help",
     .arguments = "[COMMAND]",
     .lower = 0,
     .upper = 1,
     .countError = "help takes at most one COMMAND",
     .summary = "this help, or the help of one command\n",
     .inFolder = false,
     .exec = helpCommand},
    // Reached through --version alone: no summary, so not listed and not a command by name.
    {.name = "version", .inFolder = false, .exec = versionCommand},
};

}  // namespace

// The table lives as long as the program, so the pointers findCommand() takes into it, and
// Invocation::command with them, stay valid.
std::span<const CommandEntry> commands() { return kCommands; }

// Needs a command: parse() also succeeds with a null one when there are no arguments, and the
// caller must start the interactive program then instead of coming here.
int run(const Invocation& invocation) {
  // Help comes before everything else because parse() skips the checks of argument count and
  // exclusive options once it is asked for; "page --help" has no DESCRIPTION, and pageCommand
  // would take the front of an empty list. It also prints when the folder of -C does not exist.
  if (invocation.help) {
    std::fputs(usage(*invocation.command).c_str(), stdout);
    return finish(true);
  }
  // The folder is entered before the command runs, since the record files are opened by names
  // relative to it. enter() has printed the reason when it fails. For help and version the folder
  // is not entered, so "-C nowhere help" still prints.
  if (invocation.command->inFolder && !enter(invocation.directory)) return kFailed;
  // There is no test for null here, so an entry without `exec` would crash. The status is handed
  // on unchanged, as it need not be one of the three constants: page returns 130 after SIGINT, 128
  // + 2.
  return invocation.command->exec(invocation);
}

}  // namespace cli
