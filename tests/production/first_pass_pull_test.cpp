// A disk pulled while a batch command identifies the disks again (its first
// pass), at every command from its INQUIRY to the status command of its row:
// for every batch command and a disk of every family, the row shows the
// command failure and no code of what was never read, and the disk is named.
// Pulled at its INQUIRY it is no disk of a family any more: the batch runs
// without it, as without a disk that failed its INQUIRY at the plug. Pulled
// later, the command refuses the batch, and a healthy disk beside it keeps
// its row. Restore, Erase and Scan Block refuse only a disk whose geometry
// was not read; with it, the pulled disk's job fails at once.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/core/console_links.h"
#include "devlink/device_record.h"
#include "tests/production/production_rig.h"

namespace trevik::test {
namespace {

struct Disk {
  std::string controller;
  std::string preset;
};

struct Command {
  BatchCommand command;
  const char* name;
};

// Commands one identification sends a fresh disk, and the status command of
// its row (none for QD426).
uint64_t FirstPassCommands(EmulatorFixture& emu, const Disk& disk) {
  if (!emu.LoadRig(RigText({{disk.controller, disk.preset, ""}}))) return 0;
  DeviceRecord record;
  record.Clear(0);
  DefaultConsoleLinks().identify(record);
  const bool status = RecordFamilyOf(record.chipCode) != FAMILY_426;
  return emu.Info(0).commandCount + (status ? 1 : 0);
}

TEST(FirstPassPull, EveryCommandRefusesAPulledDiskAndNamesIt) {
  const std::vector<Disk> disks = {{"Vtq2", "large64"}, {"QD01", "large64"}, {"QD1C", "large64"},
                                   {"QD21", "large64"}, {"QD71", "large64"}, {"QD72", "plane74"}};
  const std::vector<Command> commands = {{BatchCommand::Start, "Start"},         {BatchCommand::Restore, "Restore"},
                                         {BatchCommand::Erase, "Erase"},         {BatchCommand::LedTest, "LED Test"},
                                         {BatchCommand::QuickTest, "Quick Test"}, {BatchCommand::ScanBlock, "Scan Block"}};
  ProductionRun run;
  EmulatorFixture emu;
  ASSERT_TRUE(emu.ok()) << emu.error();
  const RigPort neighbour{"QD21", "large64", ""};
  int cases = 0;
  for (const Disk& disk : disks) {
    const uint64_t pass = FirstPassCommands(emu, disk);
    ASSERT_GT(pass, 1u) << disk.controller;
    // The same commands at the plug come first; the pass follows them.
    for (uint64_t at = pass; at < 2 * pass; ++at) {
      for (const Command& c : commands) {
        SCOPED_TRACE(std::string(c.name) + ", " + disk.controller + " on " + disk.preset + ", pulled after " +
                     std::to_string(at) + " commands (the first pass runs from " + std::to_string(pass) + " to " +
                     std::to_string(2 * pass - 1) + ")");
        const std::string pull = "fault = unplugAfter commands=" + std::to_string(at);
        // Where the batch may run, the healthy disk's whole job is left out.
        const bool keepsGeometry = c.command == BatchCommand::Restore || c.command == BatchCommand::Erase ||
                                   c.command == BatchCommand::ScanBlock;
        run.stopAfterMs = c.command == BatchCommand::LedTest ? std::optional<uint64_t>(50) : std::nullopt;
        const std::vector<std::string> rows =
            run.Start(emu, RigText(keepsGeometry ? std::vector<RigPort>{{disk.controller, disk.preset, pull}}
                                                 : std::vector<RigPort>{{disk.controller, disk.preset, pull}, neighbour}),
                      c.command);
        ASSERT_GE(rows.size(), 2u) << (rows.empty() ? "" : rows[0]);
        ++cases;
        if (at == pass) {
          // The INQUIRY of the pass: left out, named, and the neighbour's
          // job runs.
          ASSERT_FALSE(run.messages.empty());
          EXPECT_NE(run.messages.back().find("\n[ Port  1 ] did not answer"), std::string::npos)
              << run.messages.back();
          if (keepsGeometry) {
            EXPECT_EQ(rows[0], "(not started)");
            EXPECT_EQ(rows[1], "Code:0x28 ");
          } else {
            EXPECT_EQ(rows[0], "Code:0x28 ");
            EXPECT_NE(rows[1], "Ready");  // the neighbour ran
            if (c.command == BatchCommand::Start) EXPECT_EQ(rows[1], "OK");
          }
          continue;
        }
        if (rows[0] != "(not started)") {
          // Restore, Erase and Scan Block work on any disk whose geometry was
          // read: the pulled disk's job fails at its first command.
          EXPECT_TRUE(keepsGeometry);
          EXPECT_EQ(rows[0], c.command == BatchCommand::ScanBlock ? "Code:0x28 " : "0 Code:0x28 ");
          continue;
        }
        ASSERT_GE(rows.size(), 3u);
        EXPECT_EQ(rows[1], "Code:0x28 ");
        EXPECT_EQ(rows[2], keepsGeometry ? "" : "Ready");
        if (c.command == BatchCommand::LedTest) {
          EXPECT_TRUE(run.messages.empty()) << run.messages.front();  // LED Test ends silently
        } else {
          ASSERT_FALSE(run.messages.empty());
          EXPECT_NE(run.messages.back().find("\n[ Port  1 ] did not answer"), std::string::npos)
              << run.messages.back();
          EXPECT_EQ(run.messages.back().find("[ Port  2 ]"), std::string::npos) << run.messages.back();
        }
      }
    }
  }
  EXPECT_GE(cases, 6 * 6 * 8);
}

}  // namespace
}  // namespace trevik::test
