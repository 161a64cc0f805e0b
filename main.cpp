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
    std::fprintf(stderr, "corvik: %s\n%s", error.c_str(), cli::usage().c_str());
    return cli::kUsage;
  }
  if (invocation.command == cli::Command::Interactive) return corvik_main();
  return cli::run(invocation);
}
