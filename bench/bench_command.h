#pragma once
#include <functional>
#include <string>
#include <vector>

namespace trevik::bench {

// One subcommand of trevik-bench: its name, a one-line usage text and the
// function that runs it with the remaining arguments (exit code returned).
struct BenchCommand {
  std::string name;
  std::string usage;
  std::function<int(const std::vector<std::string>& args)> run;
};

// Each subcommand's file registers itself with a static BenchRegistration.
struct BenchRegistration {
  explicit BenchRegistration(BenchCommand command);
};

const std::vector<BenchCommand>& BenchCommands();

}  // namespace trevik::bench
