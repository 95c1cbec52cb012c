/*
 * Dispatches trevik-bench to a registered command: each command's file registers it through a
 * static BenchRegistration before main runs, and main matches the first argument to a name,
 * answers --help, starts the quit-signal thread and hands the remaining arguments to that
 * command's run function.
 */
#include <cstdio>

#include "bench/bench_arguments.h"
#include "bench/bench_command.h"
#include "bench/quit_on_signal.h"

namespace trevik::bench {

namespace {
// A function-local static, built on first use, so registrations made by other files' static
// initialisers never find it unconstructed.
std::vector<BenchCommand>& Registry() {
  static std::vector<BenchCommand> commands;
  return commands;
}

void PrintUsage(std::FILE* to) {
  std::fprintf(to, "usage: trevik-bench COMMAND [ARGS]   (trevik-bench COMMAND --help: one command's usage)\n");
  for (const auto& command : Registry()) std::fprintf(to, "  %s\n", command.usage.c_str());
}
}  // namespace

BenchRegistration::BenchRegistration(BenchCommand command) { Registry().push_back(std::move(command)); }

const std::vector<BenchCommand>& BenchCommands() { return Registry(); }

}  // namespace trevik::bench

int main(int argc, char** argv) {
  using namespace trevik::bench;
  const std::vector<std::string> all(argv + 1, argv + argc);
  if (all.empty()) {
    std::fprintf(stderr, "trevik-bench: no command named\n");
    PrintUsage(stderr);
    return 2;
  }
  if (all[0] == "--help" || all[0] == "-h") {
    PrintUsage(stdout);
    return 0;
  }
  const std::vector<std::string> args(all.begin() + 1, all.end());
  for (const auto& command : BenchCommands()) {
    if (command.name != all[0]) continue;
    if (AsksForHelp(args)) {
      std::printf("usage: trevik-bench %s\n", command.usage.c_str());
      return 0;
    }
    // Before run, while no other thread exists yet.
    EndOnQuitSignals();
    return command.run(args);
  }
  std::fprintf(stderr, "trevik-bench: unknown command '%s'\n", all[0].c_str());
  PrintUsage(stderr);
  return 2;
}
