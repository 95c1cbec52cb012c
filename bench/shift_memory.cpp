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

#include "app/core/console_core.h"
#include "app/core/run_control.h"
#include "bench/bench_command.h"
#include "params/startup/load_eep_settings.h"
#include "shared/platform/clock.h"
#include "shared/platform/message_sink.h"
#include "shared/platform/program_folder.h"

namespace trevik::bench {

namespace {

class ShiftUi : public ConsoleUi {
 public:
  void RowChanged(int) override {}
  void RowsRebuilt() override {}
  void SetProgressTimer(bool running) override { timer = running; }
  bool Confirm(std::string_view) override { return true; }
  bool RunRestoreMode() override { return true; }
  bool timer = false;
};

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

int RunShift(const std::vector<std::string>& args) {
  std::string work, rig;
  long batches = 1000, every = 100;
  for (size_t i = 0; i < args.size(); ++i) {
    const bool hasValue = i + 1 < args.size();
    if (args[i] == "--work" && hasValue) work = std::filesystem::absolute(args[++i]).string();
    else if (args[i] == "--rig" && hasValue) rig = std::filesystem::absolute(args[++i]).string();
    else if (args[i] == "--batches" && hasValue) batches = std::atol(args[++i].c_str());
    else if (args[i] == "--every" && hasValue) every = std::atol(args[++i].c_str());
    else batches = 0;
  }
  if (work.empty() || batches < 1 || every < 1) {
    std::fprintf(stderr, "usage: trevik-bench shift --work DIR [--rig FILE] [--batches N] [--every K]\n");
    return 2;
  }
  if (!rig.empty()) setenv("TREVIK_RIG", rig.c_str(), 1);
  OverrideProgramFolder(work);
  LoadEepSettings({});
  UseVirtualClock(true);
  std::string lastMessage;
  SetMessageSink([&lastMessage](std::string_view text) { lastMessage = text; });
  g_viewSettings = ViewSettings{};
  g_viewSettings.maxDevicesCode = 4;
  ShiftUi ui;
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

const BenchRegistration kShiftBench(
    {"shift", "shift --work DIR [--rig FILE] [--batches N] [--every K]  memory, threads and files over N Start batches",
     RunShift});

}  // namespace

}  // namespace trevik::bench
