// The commands scripts run: no terminal, no screen, a status to tell how it went.
#pragma once

#include "app/command_line.h"

namespace cli {

inline constexpr int kDone = 0;
inline constexpr int kFailed = 1;  // the reason is on standard error
inline constexpr int kUsage = 2;

// Runs a command other than the interactive program. Returns the exit status.
int run(const Invocation& invocation);

}  // namespace cli
