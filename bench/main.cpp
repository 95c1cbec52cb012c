#include <cstdio>

#include "bench/bench_command.h"

namespace trevik::bench {

namespace {
std::vector<BenchCommand>& Registry() {
  static std::vector<BenchCommand> commands;
  return commands;
}
}  // namespace

BenchRegistration::BenchRegistration(BenchCommand command) { Registry().push_back(std::move(command)); }

const std::vector<BenchCommand>& BenchCommands() { return Registry(); }

}  // namespace trevik::bench

int main(int argc, char** argv) {
  using trevik::bench::BenchCommands;
  if (argc >= 2) {
    std::vector<std::string> args(argv + 2, argv + argc);
    for (const auto& command : BenchCommands())
      if (command.name == argv[1]) return command.run(args);
  }
  std::fprintf(stderr, "usage: trevik-bench COMMAND [ARGS]\n");
  for (const auto& command : BenchCommands()) std::fprintf(stderr, "  %s\n", command.usage.c_str());
  return 2;
}
