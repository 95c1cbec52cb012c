// trevik-bench run BODY --ports N [options]: runs one worker body of the
// production engine on N emulated disks at once, each on its own thread, and
// prints per disk the time and the bytes the commands moved.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/batch_run.h"
#include "bench/bench_command.h"
#include "bench/bench_rig.h"
#include "devlink/device_record.h"
#include "devlink/devlnk_api.h"
#include "devlink/identify/identify_device.h"
#include "devlink/stop_flag.h"
#include "engine/bodies/test_bodies.h"
#include "engine/bodies/worker_launch.h"
#include "engine/common/job_end.h"
#include "engine/restore/restore_mode.h"
#include "engine/scan/scan_steps.h"
#include "engine/stress/stress_tests.h"
#include "params/device_param_record.h"

namespace trevik::bench {

namespace {

// Also bounds --ports and the counters: a port at or above it is neither run nor counted.
constexpr int kMaxPorts = 16;

// Bytes and commands that completed per port, counted between the command
// wrappers and the bound library.
std::atomic<uint64_t> g_bytes[kMaxPorts];
std::atomic<uint64_t> g_commands[kMaxPorts];
// The library's send function, saved while CountingSend stands in for it.
DevLnkGetSCSICmdFn g_librarySend = nullptr;

// Forwards every command unchanged and, only when it returns 0, adds the block's
// DataTransferLength and one command to that port's totals; failed commands count nothing.
int CountingSend(uint8_t port, ScsiCommandBlock* block, int one) {
  int result = g_librarySend(port, block, one);
  if (result == 0 && port < kMaxPorts) {
    g_bytes[port] += block->DataTransferLength;
    ++g_commands[port];
  }
  return result;
}

// The stress step of the disk's family, run as a whole job.
void StressJob(DeviceRecord& record) {
  // QD427 and JQM-UFD disks have stress steps of their own; every other family takes the common
  // one, and EndJob closes the job afterwards.
  switch (RecordFamilyOf(record.chipCode)) {
    case FAMILY_427: RunStressTest427(record); break;
    case FAMILY_JQMUFD: RunStressTestJQMUFD(record); break;
    default: RunStressTest(record); break;
  }
  EndJob(record);
}

// The body is chosen from the record, so the disk must be identified first.
void EraseJob(DeviceRecord& record) { EraseBodyFor(record)(record); }
void RestoreJob(DeviceRecord& record) { RestoreBodyFor(record)(record); }

// The bodies the subcommand can run; a new batch body joins here.
const std::map<std::string, WorkerBody>& Bodies() {
  // Built once on first call; the keys are the body names accepted on the command line.
  static const std::map<std::string, WorkerBody> bodies = {
      {"erase", EraseJob},
      {"stress", StressJob},
      {"quicktest", RunQuickTest},
      {"restore", RestoreJob},
      {"scanblock", RunScanBlock},
  };
  return bodies;
}

// Defaults used when an option is not given; rw is copied into every family's parameter record.
struct RunOptions {
  std::string body;
  int ports = 1;
  int rw = 100;
  std::string controller = "Vtq1";
  std::string preset = "large64x2";
  std::string rigFile;
  bool completeRestore = false;
};

const char* kUsage =
    "run erase|stress|quicktest|restore|scanblock --ports N [--rw PERCENT] [--controller SIG] [--preset NAME]"
    " [--rig FILE] [--complete]\n"
    "  run start|erase|restore|ledtest|quicktest|scanblock --batch [--rig FILE] [--params FILE] [--work DIR]"
    " [--seconds N]";

// Options with a value: name -> setter. Returns what is wrong with the
// arguments, or empty when they can be run.
std::string ParseOptions(const std::vector<std::string>& args, RunOptions& options) {
  // The body name comes first; the options after it may come in any order.
  if (args.empty()) return "no body named";
  options.body = args[0];
  if (!Bodies().count(options.body)) return "unknown body '" + options.body + "'";
  using Setter = bool (*)(RunOptions&, const std::string&);
  // Each setter stores the value and says whether it is acceptable: --ports 1 to 16, --controller
  // exactly four characters, --preset and --rig non-empty, --rw any text.
  static const std::map<std::string, Setter> withValue = {
      {"--ports", [](RunOptions& o, const std::string& v) { o.ports = std::atoi(v.c_str()); return o.ports >= 1 && o.ports <= kMaxPorts; }},
      {"--rw", [](RunOptions& o, const std::string& v) { o.rw = std::atoi(v.c_str()); return true; }},
      {"--controller", [](RunOptions& o, const std::string& v) { o.controller = v; return v.size() == 4; }},
      {"--preset", [](RunOptions& o, const std::string& v) { o.preset = v; return !v.empty(); }},
      {"--rig", [](RunOptions& o, const std::string& v) { o.rigFile = v; return !v.empty(); }},
  };
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--complete") {
      options.completeRestore = true;
      continue;
    }
    auto it = withValue.find(args[i]);
    if (it == withValue.end()) return "unknown argument '" + args[i] + "'";
    if (i + 1 >= args.size()) return args[i] + " needs a value";
    // A value is consumed only once its setter accepts it; the loop then steps over it.
    if (!it->second(options, args[i + 1])) return "bad value '" + args[i + 1] + "' for " + args[i];
    ++i;
  }
  return {};
}

// One section per port with the same controller and preset, so --ports 2 gives sections [port 0]
// and [port 1].
std::string RigText(const RunOptions& options) {
  std::string text;
  for (int port = 0; port < options.ports; ++port)
    text += "[port " + std::to_string(port) + "]\ncontroller = " + options.controller + "\npreset = " +
            options.preset + "\n";
  return text;
}

// Sets RW and DummyW alike in all four family parameter records, and the restore mode from
// --complete.
void SetTestParameters(const RunOptions& options) {
  for (DeviceParamRecord* params : {&g_param426, &g_param421, &g_param427, &g_paramJQMUFD}) {
    params->RW = options.rw;
    params->DummyW = '0';
  }
  g_restoreMode = options.completeRestore ? kRestoreComplete : kRestoreNormal;
}

int RunBodies(const std::vector<std::string>& args) {
  // A batch run takes its own path before these options are parsed.
  if (IsBatchRun(args)) return RunBatch(args);
  RunOptions options;
  if (const std::string error = ParseOptions(args, options); !error.empty()) {
    std::fprintf(stderr, "run: %s\nusage: trevik-bench %s\n", error.c_str(), kUsage);
    return 2;
  }
  if (!LoadDevLnkLibrary()) {
    std::printf("\n");
    return 1;
  }
  // LoadBenchRig receives both the --rig file name, which may be empty, and the rig text built
  // from the options.
  if (!LoadBenchRig("run", options.rigFile, RigText(options))) {
    FreeDevLnkLibrary();
    return 1;
  }
  g_devLnk.Enum();
  SetTestParameters(options);
  // Cleared before any worker starts, so no body begins with a stop already set.
  g_stopFlag = 0;

  std::vector<std::unique_ptr<DeviceRecord>> records;
  for (int port = 0; port < options.ports; ++port) {
    // Ports without a disk, and disks whose chip code is below 0x10 after identification, get no
    // worker; the report lists only the rest.
    if (!g_devLnk.GetPortStatuses(uint8_t(port))) continue;
    auto record = std::make_unique<DeviceRecord>();
    record->Clear(uint8_t(port));
    IdentifyDevice(record.get());
    if (record->chipCode < 0x10) continue;
    records.push_back(std::move(record));
  }
  // Wrapped only after identification, so only the bodies' commands are counted; the library's
  // function is put back once every worker has joined.
  g_librarySend = g_devLnk.GetSCSICmd;
  g_devLnk.GetSCSICmd = &CountingSend;

  using Clock = std::chrono::steady_clock;
  const WorkerBody body = Bodies().at(options.body);
  std::vector<double> seconds(records.size());
  std::vector<std::thread> workers;
  const auto start = Clock::now();
  for (size_t i = 0; i < records.size(); ++i) {
    DeviceRecord* record = records[i].get();
    // seconds is captured by reference: each thread writes only its own index, and the main thread
    // reads it after the joins.
    workers.emplace_back([body, record, &seconds, i] {
      const auto begin = Clock::now();
      body(*record);
      seconds[i] = std::chrono::duration<double>(Clock::now() - begin).count();
    });
  }
  for (auto& worker : workers) worker.join();
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  g_devLnk.GetSCSICmd = g_librarySend;

  uint64_t totalBytes = 0;
  std::printf("run %s on %zu disk(s) (%s, %s, RW %d)\n", options.body.c_str(), records.size(),
              options.controller.c_str(), options.preset.c_str(), options.rw);
  for (size_t i = 0; i < records.size(); ++i) {
    const DeviceRecord& r = *records[i];
    const uint64_t bytes = g_bytes[r.portIndex];
    totalBytes += bytes;
    // The rate is 0 when a body took no measurable time, so nothing is divided by zero.
    std::printf("port %2d  chip 0x%02x  %8.3f s  %10.1f MB  %8.1f MB/s  %8llu commands  errors 0x%08x  state %u\n",
                r.portIndex, r.chipCode, seconds[i], bytes / 1e6, seconds[i] > 0 ? bytes / 1e6 / seconds[i] : 0.0,
                static_cast<unsigned long long>(g_commands[r.portIndex].load()), r.Errors(), r.GetRunState());
  }
  std::printf("all      %8.3f s  %10.1f MB  %8.1f MB/s\n", wall, totalBytes / 1e6, wall > 0 ? totalBytes / 1e6 / wall : 0.0);
  // The records are released before the library is freed.
  records.clear();
  FreeDevLnkLibrary();
  return 0;
}

const BenchRegistration kRunBench({"run", kUsage, RunBodies});

}  // namespace

}  // namespace trevik::bench
