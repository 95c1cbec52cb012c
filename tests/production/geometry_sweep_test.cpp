// Every controller signature of the identification table on every flash
// preset of the rig with 1, 2 and 4 chips, 16 disks to a rig, through a
// whole Start of the console core: each disk ends "OK" unless the refusal
// table of the rig names the refusal its flow calls for, and why.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/production/geometry_refusals.h"
#include "tests/production/production_rig.h"

namespace trevik::test {
namespace {

const std::vector<int> kChipCounts = {1, 2, 4};

struct Disk {
  std::string controller;
  std::string preset;
  int chips;
};

TEST(GeometrySweep, EveryDiskEndsAsItsFlowCallsFor) {
  std::vector<Disk> disks;
  for (const std::string& preset : kPresets)
    for (int chips : kChipCounts)
      for (const std::string& controller : kSignatures) disks.push_back({controller, preset, chips});

  ProductionRun run;
  EmulatorFixture emu;
  ASSERT_TRUE(emu.ok()) << emu.error();
  for (size_t first = 0; first < disks.size(); first += 16) {
    const size_t count = std::min<size_t>(16, disks.size() - first);
    std::vector<RigPort> ports;
    for (size_t i = 0; i < count; ++i) {
      const Disk& d = disks[first + i];
      ports.push_back({d.controller, d.preset, "chipCount = " + std::to_string(d.chips)});
    }
    const std::vector<std::string> results = run.Start(emu, RigText(ports));
    ASSERT_GE(results.size(), count) << (results.empty() ? "" : results[0]);
    for (size_t i = 0; i < count; ++i) {
      const Disk& d = disks[first + i];
      const Refusal* refusal = RefusalFor(d.controller, d.preset, d.chips);
      const std::string expected = refusal ? refusal->status : "OK";
      EXPECT_EQ(results[i], expected) << d.controller << " on " << d.preset << " x" << d.chips << ": "
                                      << (refusal ? refusal->reason : "no refusal")
                                      << "; failed commands:" << ProductionRun::FailedCommands(emu, int(i));
    }
  }
}

// A disk refused for its geometry gets only its refusal: on a QD427 disk the
// steps the flow always runs (ClearBlk with its clear-area request, the
// sensor check, the page-4 update with its erases and page writes) send
// nothing after the refusal.
TEST(GeometrySweep, ARefusedQd427DiskGetsNoLaterStep) {
  ProductionRun run;
  EmulatorFixture emu;
  ASSERT_TRUE(emu.ok()) << emu.error();
  const std::vector<std::string> results = run.Start(emu, RigText({{"QD21", "smallpage60", ""}}));
  ASSERT_FALSE(results.empty());
  EXPECT_EQ(results[0], "Code:0x44 ");
  std::string later;
  for (const DevLnkEmuTraceEntry& e : emu.Trace(0)) {
    const bool clearArea = e.opcode == 0xFD && e.sub == 0x0C;  // ReadClearArea
    const bool sensor = e.opcode == 0xCF;                        // the sensor commands
    const bool write = e.opcode == 0xFA || e.opcode == 0xFE;     // page writes, erases
    if (clearArea || sensor || write) later += " " + ProductionRun::Describe(e);
  }
  EXPECT_EQ(later, "") << "commands of later steps on a disk refused for its geometry";
}

}  // namespace
}  // namespace trevik::test
