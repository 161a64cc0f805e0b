// Program entry: without arguments the interactive program (CORVIK10), with a command a
// program for scripts.
#include <cstdio>
#include <string>

#include "app/command_line.h"
#include "app/commands.h"
#include "app/procedures.h"

int main(int argc, char* argv[]) {
  cli::Invocation invocation;
  std::string error;
  if (!cli::parse(argc, argv, invocation, error)) {
    std::fputs(cli::usageError(error, invocation.command).c_str(), stderr);
    return cli::kUsage;
  }
  if (invocation.command == nullptr) return corvik_main();
  return cli::run(invocation);
}
