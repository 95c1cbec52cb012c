// trevik-bench shift --work DIR [--rig FILE] [--batches N] [--every K]: a
// long shift without a window: one console core runs N Start batches (1000
// by default) on the rig's disks, its waits on the virtual clock, and
// prints every K batches (100) the resident memory, the threads and the
// open files of the process, so growth over a shift shows.

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "app/core/headless_run.h"
#include "app/core/run_control.h"
#include "bench/bench_arguments.h"
#include "bench/bench_command.h"
#include "params/startup/load_eep_settings.h"
#include "shared/platform/clock.h"
#include "shared/platform/message_sink.h"
#include "shared/platform/program_folder.h"

namespace trevik::bench {

namespace {

// A field of /proc/self/status ("VmRSS", "Threads"), as its number.
long StatusField(const std::string& name) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(name + ":", 0) == 0) return std::atol(line.c_str() + name.size() + 1);
  return -1;
}

int OpenFiles() {
  int count = 0;
  if (DIR* fds = opendir("/proc/self/fd")) {
    while (readdir(fds)) ++count;
    closedir(fds);
  }
  return count - 3;  // ".", ".." and the listing itself
}

constexpr const char* kUsage =
    "shift --work DIR [--rig FILE] [--batches N] [--every K]  memory, threads and files over N Start batches";

int RunShift(const std::vector<std::string>& args) {
  std::string work, rig;
  long batches = 1000, every = 100;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& name = args[i];
    if (name != "--work" && name != "--rig" && name != "--batches" && name != "--every")
      return WrongArguments("shift", "unknown argument '" + name + "'", kUsage);
    if (i + 1 >= args.size()) return WrongArguments("shift", name + " needs a value", kUsage);
    const std::string& value = args[++i];
    if (name == "--work" || name == "--rig") {
      (name == "--work" ? work : rig) = std::filesystem::absolute(value).string();
      continue;
    }
    uint64_t n = 0;
    if (!ParseWholeNumber(value, n) || n < 1 || n > 1000000)
      return WrongArguments("shift", name + " takes a whole number from 1 to 1000000, not '" + value + "'", kUsage);
    (name == "--batches" ? batches : every) = static_cast<long>(n);
  }
  if (work.empty()) return WrongArguments("shift", "--work DIR is needed", kUsage);
  // As a run refuses it: a run on defaults would look like a run on the
  // operator's files.
  std::error_code ec;
  if (!std::filesystem::is_directory(work, ec)) {
    std::fprintf(stderr, "shift: no work folder %s\n", work.c_str());
    return 1;
  }
  if (!rig.empty()) setenv("TREVIK_RIG", rig.c_str(), 1);
  OverrideProgramFolder(work);
  LoadEepSettings({});
  UseVirtualClock(true);
  std::string lastMessage;
  SetMessageSink([&lastMessage](std::string_view text) { lastMessage = text; });
  g_viewSettings = ViewSettings{};
  g_viewSettings.maxDevicesCode = 4;
  HeadlessUi ui;
  int status = 0;
  {
    ConsoleCore core(ui, DefaultConsoleLinks());
    core.SetLogFolder(work);
    core.InitialUpdate();
    std::printf("shift: %ld Start batches on 16 ports\n  batch   RSS MB  threads  open files\n", batches);
    for (long batch = 1; batch <= batches; ++batch) {
      core.OnStart();
      if (!ui.timer) {
        std::fprintf(stderr, "shift: batch %ld did not start: %s\n", batch, lastMessage.c_str());
        status = 1;
        break;
      }
      while (ui.timer) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        core.OnProgressTimer();
      }
      if (batch == 1 || batch % every == 0)
        std::printf("  %5ld  %7.1f  %7ld  %10d\n", batch, StatusField("VmRSS") / 1024.0, StatusField("Threads"),
                    OpenFiles());
      std::fflush(stdout);
    }
  }
  UseVirtualClock(false);
  SetMessageSink({});
  OverrideProgramFolder("");
  return status;
}

const BenchRegistration kShiftBench({"shift", kUsage, RunShift});

}  // namespace

}  // namespace trevik::bench
