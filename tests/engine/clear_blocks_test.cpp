/*
 * Tests the clear-block steps of QD421 and QD427 disks and the QD421 pre-check against the
 * emulator. The rig's clearArea line gives a start sector and a sector count. A clear step first
 * sends the area query FD.0C. It then works in 256-sector units, each covered by two 128-sector
 * halves, with a sub 0x0F command and then a sub 0x0E command per half. Chip code 0x20 uses
 * opcodes 2A and 28 instead, and the last unit is cut at the disk's capacity. Other tests cover a
 * whole QD427 Start stopped partway and an area behind the first partition of a disk that was
 * already produced.
 */
#include <gtest/gtest.h>

#include "engine/clearblk/status_and_clear_steps.h"
#include "engine/dispatch/dispatcher.h"
#include "params/precheck/start_precheck.h"
#include "tests/engine/engine_disk.h"

namespace trevik {
namespace {

using test::EngineDisk;
using test::OneDiskRig;

// One vendor sector command from the trace: its sub, first sector and sector count. The defaulted
// == lets whole vectors be compared.
struct SectorRange {
  uint8_t sub;
  uint32_t lba;
  uint32_t count;
  bool operator==(const SectorRange&) const = default;
};

std::vector<SectorRange> VendorSectorCommands(const EngineDisk& disk) {
  std::vector<SectorRange> ranges;
  for (const auto& e : disk.emu.Trace(0))
    if (e.opcode == 0xFD && (e.sub == 0x0E || e.sub == 0x0F)) ranges.push_back({e.sub, e.address, e.count});
  return ranges;
}

// QD421 chip code 0x16 (vendor sector commands), stride 256 sectors.
std::string Rig(const std::string& clearArea, const std::string& more = "") {
  return OneDiskRig("QD06", "large64", "clearArea = " + clearArea + "\n" + more);
}

// A zero-sector area still sends the query. It ends at 100 percent but never enters
// PHASE_CLEAR_BLK.
TEST(ClearBlocksTest, AnEmptyAreaEndsAtFullPercentWithoutAPhase) {
  EngineDisk disk(Rig("1000 0"));
  ASSERT_EQ(disk.record.chipCode, 0x16);
  disk.emu.ClearTrace(0);
  ClearBlocks421(disk.record);
  EXPECT_EQ(disk.Commands(), (std::vector<std::string>{"FD.0C:0"}));
  EXPECT_EQ(disk.record.percent.load(), 100u);
  EXPECT_EQ(disk.record.phase.load(), PHASE_NONE);
}

// One sector at 1000 clears the whole unit, 1000..1255, as two halves at 1000 and 1128. The zeros
// written before must all read back as 0xFF.
TEST(ClearBlocksTest, AOneSectorAreaClearsAWholeUnit) {
  EngineDisk disk(Rig("1000 1"));
  ASSERT_TRUE(disk.emu.WriteSectors(0, 1000, std::vector<uint8_t>(256 * 512, 0x00)));
  disk.emu.ClearTrace(0);
  ClearBlocks421(disk.record);
  EXPECT_EQ(VendorSectorCommands(disk),
            (std::vector<SectorRange>{{0x0F, 1000, 128}, {0x0E, 1000, 128}, {0x0F, 1128, 128}, {0x0E, 1128, 128}}));
  EXPECT_EQ(disk.record.Errors(), 0u);
  EXPECT_EQ(disk.record.phase.load(), PHASE_CLEAR_BLK);
  EXPECT_EQ(disk.record.percent.load(), 100u);
  EXPECT_TRUE(disk.emu.ReadSectors(0, 1000, 256) == std::vector<uint8_t>(256 * 512, 0xFF));
}

TEST(ClearBlocksTest, AUnitPastTheEndOfTheDiskIsCutThere) {
  // 1 zone x 256 x 1000 logical blocks: 256,000 sectors; the last unit of
  // the area would reach 100 sectors past the end.
  EngineDisk disk(Rig("255844 200"));
  ASSERT_EQ(disk.record.capacity, 256000u);
  disk.emu.ClearTrace(0);
  ClearBlocks421(disk.record);
  // The area holds one unit from 255844, and 255844 + 256 = 256100 is past 256000. The second half
  // starts at 255972 and gets 256000 - 255972 = 28 sectors instead of 128.
  EXPECT_EQ(VendorSectorCommands(disk), (std::vector<SectorRange>{{0x0F, 255844, 128},
                                                                   {0x0E, 255844, 128},
                                                                   {0x0F, 255972, 28},
                                                                   {0x0E, 255972, 28}}));
  EXPECT_EQ(disk.record.Errors(), 0u);
}

// The area 0..511 is two units. The flipped bit at sector 130 lies in the second half of the first
// unit, 128..255. The trace ends after that half, so the unit from 256 is never sent. Percent
// still reaches 100.
TEST(ClearBlocksTest, ABadSectorSetsTheErrorAndLeavesTheRestUnwritten) {
  EngineDisk disk(Rig("0 512", "fault = bitFlip lba=130 byte=5 bit=0\n"));
  disk.emu.ClearTrace(0);
  ClearBlocks421(disk.record);
  EXPECT_EQ(VendorSectorCommands(disk), (std::vector<SectorRange>{{0x0F, 0, 128}, {0x0E, 0, 128}, {0x0F, 128, 128},
                                                                   {0x0E, 128, 128}}));
  EXPECT_TRUE(disk.record.Errors() & DEVERR_CLEAR_BLK);
  EXPECT_EQ(disk.record.percent.load(), 100u);
}

// With the stop flag already set, only the query goes out, and no half is judged because none was
// read.
TEST(ClearBlocksTest, WithTheStopFlagTheAreaIsAskedForAndNothingUnreadIsJudged) {
  EngineDisk disk(Rig("0 10"));
  disk.emu.ClearTrace(0);
  g_stopFlag = 1;
  ClearBlocks421(disk.record);
  EXPECT_EQ(disk.Commands(), (std::vector<std::string>{"FD.0C:0"}));
  EXPECT_EQ(disk.record.Errors(), 0u);
}

// The QD427 flow clears its area after a stop too: a Stop anywhere in a
// whole Start leaves a healthy disk stopped without an error.
TEST(ClearBlocksTest, AStopInAStartOfAQd427DiskWithAnAreaLeavesNoError) {
  // The stop flag is raised after 3, 40 or 80 commands of a whole Start. Each run must end
  // RUN_STOPPED with no error bit.
  for (int stopAfter : {3, 40, 80}) {
    EngineDisk disk(OneDiskRig("QD21", "large64", "clearArea = 100000 600\n"));
    test::WholeDiskPublicArea(g_param427);
    ASSERT_EQ(PreCheckDevice(disk.record), 1);
    {
      // The scope ends before the checks, so the real command function is back in place once
      // RunStartFlow returns.
      test::StopAfterCommands stop(stopAfter);
      RunStartFlow(disk.record);
    }
    EXPECT_EQ(disk.record.GetRunState(), RUN_STOPPED) << stopAfter;
    EXPECT_EQ(disk.record.Errors(), 0u) << stopAfter << std::hex << ": 0x" << disk.record.Errors();
  }
}

// These QD421 codes get no query and no clear, and percent stays at 0.
TEST(ClearBlocksTest, OtherQd421CodesGetNoClearBlk) {
  EngineDisk disk(Rig("0 10"));
  for (uint8_t code : {0x10, 0x13, 0x15, 0x1A}) {
    disk.record.chipCode = code;
    disk.emu.ClearTrace(0);
    ClearBlocks421(disk.record);
    EXPECT_TRUE(disk.Commands().empty()) << int(code);
    EXPECT_EQ(disk.record.percent.load(), 0u);
  }
}

TEST(ClearBlocksTest, Qd427CodeTwentyUsesTheStandardSectorCommands) {
  EngineDisk disk(OneDiskRig("QD20", "large64", "clearArea = 0 1\n"));
  ASSERT_EQ(disk.record.chipCode, 0x20);
  disk.emu.ClearTrace(0);
  ClearBlocks427(disk.record);
  // A one-sector area at 0 again clears a whole unit, but as standard commands at sectors 0 and
  // 128.
  EXPECT_EQ(disk.Commands({0x2A, 0x28}), (std::vector<std::string>{"2A:0", "28:0", "2A:128", "28:128"}));
  EXPECT_EQ(disk.record.Errors(), 0u);
}

// With DEVERR_COMMAND already set, the query is still sent. Phase and percent keep the values of
// the step before, COPY_FILES and 40.
TEST(ClearBlocksTest, AnEarlierCommandFailureLeavesPhaseAndPercent) {
  EngineDisk disk(Rig("0 10"));
  disk.record.AddError(DEVERR_COMMAND);
  disk.record.SetPhase(PHASE_COPY_FILES, 40);
  disk.emu.ClearTrace(0);
  ClearBlocks427(disk.record);
  EXPECT_EQ(disk.Commands(), (std::vector<std::string>{"FD.0C:0"}));
  EXPECT_EQ(disk.record.phase.load(), PHASE_COPY_FILES);
  EXPECT_EQ(disk.record.percent.load(), 40u);
}

// A disk produced before comes back with a valid info block, and
// identification then takes the first partition's length for its capacity
// (QD427; QD421 with InitialErase '0'). The area the controller names behind
// that partition is still cleared by the next whole Start.
class ClearAreaBehindTheFirstPartitionTest : public ::testing::TestWithParam<const char*> {};

// Runs a whole Start twice on the same emulated disk. Before the second run, 768 sectors from
// 100000 are filled with 0x5A and the disk is identified again. Its capacity must then be below
// 100000, yet the Start must still clear the area to 0xFF. DEVERR_RESERVE_EXCEEDED is tolerated.
TEST_P(ClearAreaBehindTheFirstPartitionTest, IsClearedByTheNextStart) {
  EngineDisk disk(OneDiskRig(GetParam(), "large64", "clearArea = 100000 600\n"));
  ASSERT_TRUE(disk.emu.ok()) << disk.emu.error();
  // This points at the global family record for the chip. The settings last until the EngineDisk
  // destructor zeroes it.
  DeviceParamRecord& p = *ParamRecordForChip(disk.record.chipCode);
  p.Pub1Option = '1';
  p.Pub1Blk = 10;  // MB: the first partition ends near sector 20480
  p.Pub2Option = '1';
  p.FileSystem = '0';
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    if (run == 1) {
      // The area of 600 sectors is rounded up to three 256-sector units, so 768 sectors are
      // dirtied.
      ASSERT_TRUE(disk.emu.WriteSectors(0, 100000, std::vector<uint8_t>(768 * 512, 0x5A)));
      disk.record.Clear(0);
      IdentifyDevice(&disk.record);
      // An infoCopy other than 0xFF shows that identification found the info block written by the
      // first run.
      ASSERT_NE(disk.record.infoCopy, 0xFF);
      ASSERT_LT(disk.record.capacity, 100000u);
    }
    ASSERT_EQ(PreCheckDevice(disk.record), 1) << std::hex << disk.record.Errors();
    RunStartFlow(disk.record);
    ASSERT_EQ(disk.record.Errors() & ~DEVERR_RESERVE_EXCEEDED, 0u) << std::hex << disk.record.Errors();
    // Whole units of 256 sectors from the first: 768 sectors.
    EXPECT_TRUE(disk.emu.ReadSectors(0, 100000, 768) == std::vector<uint8_t>(768 * 512, 0xFF));
  }
}

INSTANTIATE_TEST_SUITE_P(Families, ClearAreaBehindTheFirstPartitionTest, ::testing::Values("QD06", "QD21"));

// Both status settings get the same four commands, FD.09 at 96 and 0 and FD.00 at 34816 and 34817,
// which are 0x60 and 0x8800 in decimal. Only "0:0x05" is refused. Register 0x8800, preset to 7,
// must read 0 afterwards in either case.
TEST(PreCheckTest, RefusesANonZeroStatusAndClearsTheRegistersEitherWay) {
  struct Case {
    const char* status;
    bool refused;
  };
  for (Case c : {Case{"0x60:0x12, 0:0", false}, Case{"0:0x05", true}}) {
    EngineDisk disk(OneDiskRig("QD03", "large64", std::string("status = ") + c.status + "\nregister = 1:0x8800=7\n"));
    ASSERT_TRUE(disk.emu.ok()) << disk.emu.error();
    disk.emu.ClearTrace(0);
    PreCheck421(disk.record);
    EXPECT_EQ(disk.Commands(), (std::vector<std::string>{"FD.09:96", "FD.09:0", "FD.00:34816", "FD.00:34817"}));
    EXPECT_EQ(bool(disk.record.Errors() & DEVERR_PRECHECK), c.refused) << c.status;
    EXPECT_EQ(disk.emu.Register(0, 1, 0x8800), 0);
  }
}

// With flashType 0x72 the pre-check sends nothing, so even a refusing status leaves no error.
TEST(PreCheckTest, MultiPlaneFlashSkipsTheCheck) {
  EngineDisk disk(OneDiskRig("QD03", "large64", "status = 0:0x05\n"));
  disk.record.flashType = 0x72;
  disk.emu.ClearTrace(0);
  PreCheck421(disk.record);
  EXPECT_TRUE(disk.Commands().empty());
  EXPECT_EQ(disk.record.Errors(), 0u);
}

}  // namespace
}  // namespace trevik
