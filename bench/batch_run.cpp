#include "bench/batch_run.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "app/core/headless_run.h"
#include "app/core/run_control.h"
#include "params/startup/load_eep_settings.h"
#include "shared/platform/program_folder.h"

namespace trevik::bench {

namespace {

const std::map<std::string, BatchCommand>& Commands() {
  static const std::map<std::string, BatchCommand> commands = {
      {"start", BatchCommand::Start},         {"erase", BatchCommand::Erase},
      {"restore", BatchCommand::Restore},     {"ledtest", BatchCommand::LedTest},
      {"quicktest", BatchCommand::QuickTest}, {"scanblock", BatchCommand::ScanBlock},
  };
  return commands;
}

struct BatchOptions {
  BatchCommand command = BatchCommand::Start;
  std::string rigFile;
  std::string paramFile;  // the program's command-line argument
  std::string workFolder = std::filesystem::current_path().string();
};

bool Parse(const std::vector<std::string>& args, BatchOptions& options) {
  auto it = Commands().find(args.empty() ? std::string() : args[0]);
  if (it == Commands().end()) return false;
  options.command = it->second;
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--batch") continue;
    if (args[i] == "--rig" && i + 1 < args.size()) {
      options.rigFile = args[++i];
    } else if (args[i] == "--params" && i + 1 < args.size()) {
      options.paramFile = std::filesystem::absolute(args[++i]).string();
    } else if (args[i] == "--work" && i + 1 < args.size()) {
      options.workFolder = std::filesystem::absolute(args[++i]).string();
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

bool IsBatchRun(const std::vector<std::string>& args) {
  if (!args.empty() && args[0] == "start") return true;
  for (const std::string& arg : args)
    if (arg == "--batch") return true;
  return false;
}

int RunBatch(const std::vector<std::string>& args) {
  BatchOptions options;
  if (!Parse(args, options)) {
    std::fprintf(stderr,
                 "usage: trevik-bench run start|erase|restore|ledtest|quicktest|scanblock --batch"
                 " [--rig FILE] [--params FILE] [--work DIR]\n");
    return 2;
  }
  // The emulated library reads its rig when it is bound.
  if (!options.rigFile.empty()) setenv("TREVIK_RIG", options.rigFile.c_str(), 1);
  // The work folder stands in for the program's folder: "eeprom.ini" and the
  // default parameter files are looked up there.
  OverrideProgramFolder(options.workFolder);
  if (options.paramFile.empty()) {
    LoadEepSettings({});
  } else {
    LoadEepSettings({options.paramFile});
  }
  // The Erase, Restore and Scan Block commands are unlocked by the operator's
  // hidden gesture in the window.
  g_specificEnabled = 1;

  HeadlessRunOptions run;
  run.command = options.command;
  const auto begin = std::chrono::steady_clock::now();
  HeadlessRunResult result = RunHeadlessBatch(run);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();

  for (const std::string& message : result.messages) std::printf("message: %s\n", message.c_str());
  for (size_t row = 0; row < result.statuses.size(); ++row)
    std::printf("[ Port%3zu ]  %s\n", row + 1, result.statuses[row].c_str());
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("%s: %llu ticks, %.3f s wall, %.1f MB peak memory\n", args[0].c_str(),
              static_cast<unsigned long long>(result.ticks), wall, usage.ru_maxrss / 1024.0);
  return result.started ? 0 : 1;
}

}  // namespace trevik::bench
