// Stop Running at chosen commands of every batch command, on healthy disks
// of every family and flash preset: a stopped disk ends "Not Complete" (or
// as unstopped when its job was already over), never with an error bit.
// Each batch runs once unstopped to learn which commands its steps send;
// then it runs again with the stop flag set right after the first command,
// after the middle command of each step (a run of commands sent under one
// phase) and after the last command.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "app/core/console_links.h"
#include "devlink/device_record.h"
#include "devlink/devlnk_api.h"
#include "devlink/stop_flag.h"
#include "tests/production/production_rig.h"

namespace trevik::test {
namespace {

// Stands between the command wrappers and the library while a batch runs on
// one disk: counts the worker's commands, notes the phase its record shows at
// each, and sets the stop flag once the worker has sent `stopAfter` of them
// (0: never). The LED test, which runs until stopped, is stopped after
// `kLedCommands` when no stop is asked for.
class WorkerWatch {
 public:
  explicit WorkerWatch(ProductionRun& run) : run_(run) {
    original_ = g_devLnk.GetSCSICmd;
    g_devLnk.GetSCSICmd = &Send;
    run_.adjustLinks = [](ConsoleLinks& links) {
      for (ConsoleBody* body : {&links.bodies.start, &links.bodies.ledTest, &links.bodies.quickTest,
                                &links.bodies.scanBlock, &links.bodies.restore, &links.bodies.erase})
        *body = Watched(*body);
    };
  }
  ~WorkerWatch() {
    g_devLnk.GetSCSICmd = original_;
    run_.adjustLinks = nullptr;
  }

  struct Outcome {
    std::string status;             // the row's text at the end
    uint32_t errors = 0;            // the record's error word when the worker ended
    std::vector<uint16_t> phases;   // the phase at each command of the worker
  };

  Outcome Run(EmulatorFixture& emu, const std::string& rig, BatchCommand command, size_t stopAfter) {
    stopAfter_ = stopAfter == 0 && command == BatchCommand::LedTest ? kLedCommands : stopAfter;
    phases_.clear();
    errors_ = 0;
    const std::vector<std::string> statuses = run_.Start(emu, rig, command);
    return {statuses.empty() ? "(no row)" : statuses[0], errors_, phases_};
  }

  static constexpr size_t kLedCommands = 6;

 private:
  static ConsoleBody Watched(ConsoleBody body) {
    if (!body) return body;
    return [body](DeviceRecord& record) {
      watched_ = &record;
      body(record);
      errors_ = record.Errors();
      watched_ = nullptr;
    };
  }

  static int Send(uint8_t port, ScsiCommandBlock* block, int one) {
    const int result = original_(port, block, one);
    if (watched_) {
      phases_.push_back(watched_->phase.load());
      if (phases_.size() == stopAfter_) g_stopFlag = 1;
    }
    return result;
  }

  ProductionRun& run_;
  static inline DevLnkGetSCSICmdFn original_ = nullptr;
  // Set on the worker's thread only (commands of other threads are not
  // counted); the phases and errors are read after the batch, whose end
  // joins the worker.
  static inline thread_local DeviceRecord* watched_ = nullptr;
  static inline size_t stopAfter_ = 0;
  static inline std::vector<uint16_t> phases_;
  static inline uint32_t errors_ = 0;
};

// The commands after which a stopped run sets the flag: the first, the middle
// one of each run of one phase, and the last.
std::vector<size_t> StopPoints(const std::vector<uint16_t>& phases) {
  std::vector<size_t> points;
  auto add = [&](size_t n) {
    if (n > 0 && (points.empty() || points.back() < n)) points.push_back(n);
  };
  add(1);
  for (size_t first = 0; first < phases.size();) {
    size_t end = first;
    while (end < phases.size() && phases[end] == phases[first]) ++end;
    add(first + (end - first + 1) / 2);
    first = end;
  }
  add(phases.size());
  return points;
}

struct Disk {
  const char* controller;
  const char* preset;
};

std::string Name(const Disk& disk) { return CaseName({disk.controller, disk.preset}); }
void PrintTo(const Disk& disk, std::ostream* out) { *out << disk.controller << " on " << disk.preset; }

// Every flash preset and every family, with the chip-code classes whose
// scans differ (QD426 codes 0x8x, QD421 0x10, 0x12 and 0x13, QD427, JQM-UFD
// 0x70 and above); only presets a family produces (the geometry sweep names
// the refused ones).
const Disk kDisks[] = {
    {"Vtq2", "large64"},  {"Vtq1", "lastpage"},   {"Vtq3", "smallpage60"}, {"QD00", "special0e"},
    {"QD03", "halfzone"}, {"QD02", "large64x2"},  {"QD03", "small32"},     {"QD03", "plane72"},
    {"QD24", "large4k"},  {"QD22", "halfblock"},  {"QD70", "smallpage60"}, {"QD71", "plane72"},
    {"QD70", "plane74"},  {"QD71", "special0e"},
};

// How a batch command's runs get their disk.
enum class DiskState {
  kKept,      // the contents stay from run to run (a backing folder)
  kShortZones // a fresh disk in memory each run, zones cut to 64 blocks
};

struct Command {
  BatchCommand command;
  const char* name;
  DiskState disk;
};

// Quick Test comes after the Start whose last run, stopped after the flow's
// last command, produced the disk. The host's pattern restore writes and
// reads every page six times; its stop handling does not depend on how many
// blocks a zone holds, so its disk has short zones to keep the runs cheap.
const Command kCommands[] = {
    {BatchCommand::Erase, "Erase", DiskState::kKept},
    {BatchCommand::Restore, "Restore", DiskState::kShortZones},
    {BatchCommand::ScanBlock, "Scan Block", DiskState::kKept},
    {BatchCommand::LedTest, "LED Test", DiskState::kKept},
    {BatchCommand::Start, "Start", DiskState::kKept},
    {BatchCommand::QuickTest, "Quick Test", DiskState::kKept},
};

class StopSweep : public ::testing::TestWithParam<Disk> {};

TEST_P(StopSweep, AStoppedDiskEndsNotCompleteWithoutAnErrorBit) {
  const Disk disk = GetParam();
  TempFolder backing;
  ProductionRun run;
  EmulatorFixture emu;
  ASSERT_TRUE(emu.ok()) << emu.error();
  WorkerWatch watch(run);
  const std::string kept = "[rig]\nbacking = " + backing.path() + "\n" + RigText({{disk.controller, disk.preset, ""}});
  const std::string shortZones = RigText({{disk.controller, disk.preset, "blocksPerZone = 64"}});
  for (const Command& c : kCommands) {
    SCOPED_TRACE(c.name);
    const std::string& rig = c.disk == DiskState::kKept ? kept : shortZones;
    const WorkerWatch::Outcome whole = watch.Run(emu, rig, c.command, 0);
    // Unstopped, the disk ends without an error ("OK", or Erase's count).
    ASSERT_EQ(whole.errors, 0u) << whole.status;
    ASSERT_FALSE(whole.phases.empty());
    for (size_t stopAfter : StopPoints(whole.phases)) {
      const WorkerWatch::Outcome stopped = watch.Run(emu, rig, c.command, stopAfter);
      char where[96];
      std::snprintf(where, sizeof where, "stopped after command %zu of %zu (phase %u)", stopAfter,
                    whole.phases.size(), unsigned{whole.phases[stopAfter - 1]});
      EXPECT_EQ(stopped.errors, 0u) << where;
      EXPECT_TRUE(stopped.status == "Not Complete" || stopped.status == whole.status) << where << ": " << stopped.status;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryFamilyAndPreset, StopSweep, ::testing::ValuesIn(kDisks), CaseNamed{});

}  // namespace
}  // namespace trevik::test
