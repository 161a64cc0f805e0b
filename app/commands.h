// The commands scripts run: no terminal, no screen, a status to tell how it went. Each is one
// entry of the table of commands (command_table.cpp); these run them.
#pragma once

#include "app/command_line.h"
#include "app/command_support.h"

namespace cli {

// Runs a command other than the interactive program (its usage when --help was given after
// it). Returns the exit status.
int run(const Invocation& invocation);

// The commands, each in the file of its family: the page (commands.cpp); one scheme
// (scheme_commands.cpp); every scheme at once (scheme_transfer.cpp); help and version
// (command_table.cpp).
int pageCommand(const Invocation& invocation);
int showCommand(const Invocation& invocation);
int addCommand(const Invocation& invocation);
int setCommand(const Invocation& invocation);
int removeCommand(const Invocation& invocation);
int listCommand(const Invocation& invocation);
int exportCommand(const Invocation& invocation);
int importCommand(const Invocation& invocation);
int pruneCommand(const Invocation& invocation);

}  // namespace cli
