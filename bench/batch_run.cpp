#include "bench/batch_run.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "app/core/headless_run.h"
#include "app/core/run_control.h"
#include "params/eep/param_families.h"
#include "params/startup/load_eep_settings.h"
#include "shared/platform/input_file.h"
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
  int stopAfterSeconds = -1;  // -1: no Stop is sent
};

// What is wrong with the arguments, or empty when they can be run.
std::string Parse(const std::vector<std::string>& args, BatchOptions& options) {
  auto it = Commands().find(args.empty() ? std::string() : args[0]);
  if (it == Commands().end()) return "unknown batch command '" + (args.empty() ? std::string() : args[0]) + "'";
  options.command = it->second;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& name = args[i];
    if (name == "--batch") continue;
    const bool takesValue = name == "--rig" || name == "--params" || name == "--work" || name == "--seconds";
    if (!takesValue) return "unknown argument '" + name + "'";
    if (i + 1 >= args.size()) return name + " needs a value";
    const std::string& value = args[++i];
    if (name == "--rig") {
      options.rigFile = std::filesystem::absolute(value).string();
    } else if (name == "--params") {
      options.paramFile = std::filesystem::absolute(value).string();
    } else if (name == "--work") {
      options.workFolder = std::filesystem::absolute(value).string();
    } else {
      char* end = nullptr;
      const long seconds = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || seconds < 0 || seconds > 86400)
        return "--seconds takes a whole number of seconds, not '" + value + "'";
      options.stopAfterSeconds = static_cast<int>(seconds);
    }
  }
  if (options.command == BatchCommand::LedTest && options.stopAfterSeconds < 0)
    return "ledtest needs --seconds N: LED Test runs until it is stopped";
  return {};
}

// Why a file the run reads cannot be read: "no KIND PATH" when it does not
// exist, else "KIND PATH: REASON"; empty when it can be.
std::string InputProblem(const char* kind, const std::string& path) {
  const InputFileStatus status = ProbeInputFile(path);
  if (status.Ok()) return {};
  if (status.fault == InputFileFault::kMissing) return std::string("no ") + kind + " " + path;
  return std::string(kind) + " " + InputFileProblem(path, status);
}

// The files the run reads must be there: a run on defaults would look like
// a run on the operator's files.
std::string MissingInput(const BatchOptions& options) {
  std::error_code ec;
  if (!std::filesystem::is_directory(options.workFolder, ec)) return "no work folder " + options.workFolder;
  if (!options.paramFile.empty())
    if (std::string problem = InputProblem("parameter file", options.paramFile); !problem.empty()) return problem;
  if (!options.rigFile.empty()) return InputProblem("rig file", options.rigFile);
  return {};
}

// Why the parameter file the operator gave is not what the run would use
// (it names no family, or its family's record could not be read from it);
// empty when it is.
std::string ParamFileRefusal(const std::string& path) {
  for (const ParamFamily& family : ParamFamilies()) {
    if (!family.cmdLine) continue;
    if (family.useDefaults) return "parameter file " + path + " could not be read (the message above says why)";
    return {};
  }
  return path + " is no parameter file: its first line names no device family";
}

}  // namespace

bool IsBatchRun(const std::vector<std::string>& args) {
  // Start and LED Test exist only as batches.
  if (!args.empty() && (args[0] == "start" || args[0] == "ledtest")) return true;
  for (const std::string& arg : args)
    if (arg == "--batch") return true;
  return false;
}

int RunBatch(const std::vector<std::string>& args) {
  BatchOptions options;
  if (const std::string error = Parse(args, options); !error.empty()) {
    std::fprintf(stderr,
                 "run: %s\nusage: trevik-bench run start|erase|restore|ledtest|quicktest|scanblock --batch"
                 " [--rig FILE] [--params FILE] [--work DIR] [--seconds N]\n",
                 error.c_str());
    return 2;
  }
  if (const std::string missing = MissingInput(options); !missing.empty()) {
    std::fprintf(stderr, "run: %s\n", missing.c_str());
    return 1;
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
    // A run on the work folder's files would look like a run on the
    // operator's own.
    if (const std::string refused = ParamFileRefusal(options.paramFile); !refused.empty()) {
      std::fprintf(stderr, "run: %s\n", refused.c_str());
      return 1;
    }
  }
  // The Erase, Restore and Scan Block commands are unlocked by the operator's
  // hidden gesture in the window.
  g_specificEnabled = 1;

  // A Start rewrites "Log.txt" at its end; one that produces no disk must
  // not leave the last run's report to speak for it. What is no file
  // (a folder, a pipe) stays, and the log writer names it.
  struct stat log {};
  if (options.command == BatchCommand::Start && ::lstat("Log.txt", &log) == 0 && S_ISREG(log.st_mode) &&
      ::unlink("Log.txt") != 0)
    std::fprintf(stderr, "run: cannot remove the last run's Log.txt: %s\n", std::strerror(errno));

  HeadlessRunOptions run;
  run.command = options.command;
  if (options.stopAfterSeconds >= 0) run.stopAfterMs = uint64_t(options.stopAfterSeconds) * 1000;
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
  if (!result.started) {
    std::fflush(stdout);
    std::fprintf(stderr, "run: %s started on no disk: %s\n", args[0].c_str(),
                 result.messages.empty()
                     ? "no port holds a disk the batch can take (a disk refused at its plug is named above, with its"
                       " port and the reason)"
                     : "the message above says why");
    return 1;
  }
  if (result.logFailed) {
    std::fflush(stdout);
    std::fprintf(stderr, "run: Log.txt was not written (the message above says why)\n");
    return 1;
  }
  return result.started ? 0 : 1;
}

}  // namespace trevik::bench
