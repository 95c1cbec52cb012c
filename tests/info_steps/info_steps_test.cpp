// The info-block steps on emulated disks: identity after an update, bad
// copies, spare marks and erase failures, the stop flag, the write-protect
// wait, CheckUSBInfo's copy placement and the page-4 patch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "devlink/commands/byte_order.h"
#include "devlink/commands/command_replies.h"
#include "devlink/commands/device_commands.h"
#include "devlink/info_block/info_placement.h"
#include "devlink/info_block/usb_info_block.h"
#include "devlink/info_block/usb_page4_info.h"
#include "engine/info/info_page_builder.h"
#include "engine/info/info_steps.h"
#include "tests/engine/engine_disk.h"
#include "tests/info_steps/test_identity.h"

namespace trevik {
namespace {

using test::EngineDisk;
using test::OneDiskRig;

// The identity written here reads back as VID 0x1F2A, PID 0xBEEF, "Factory ", "Production Disk "
// and "3.21" in the identity test.
void SetIdentity(DeviceParamRecord& p) { test::SetTestIdentity(p); }

// Returns the record ParamRecordForChip gives for the disk's chip, so edits through it reach the
// steps that use that record.
DeviceParamRecord& ParamsOf(EngineDisk& disk) { return *ParamRecordForChip(disk.record.chipCode); }

// A page shorter than the checked bytes plus two counts as invalid rather than being checked past
// its end.
bool CopyValid(const EngineDisk& disk, uint32_t page) {
  std::vector<uint8_t> data = disk.emu.ReadPageData(0, page);
  if (data.size() < kInfoCheckedBytes + 2) return false;
  InfoBlockCheck check = CheckInfoBlock(data.data());
  return check.WellFormed() && check.sumMatches;
}

// An empty read is not erased; every byte must be 0xFF.
bool Erased(const EngineDisk& disk, uint32_t page) {
  std::vector<uint8_t> data = disk.emu.ReadPageData(0, page);
  return !data.empty() && std::all_of(data.begin(), data.end(), [](uint8_t b) { return b == 0xFF; });
}

// Counts trace entries at `address` except opcodes 0x28 and 0x12; each match adds one.
size_t CommandsAt(const EngineDisk& disk, uint32_t address) {
  size_t n = 0;
  for (const auto& e : disk.emu.Trace(0)) n += e.address == address && e.opcode != 0x28 && e.opcode != 0x12;
  return n;
}

// Returns the update step for the chip's flow family, so one test body can cover all writers.
void (*UpdateStepOf(uint8_t chip))(DeviceRecord&) {
  switch (FlowFamilyOf(chip)) {
    case FAMILY_427: return UpdateUSBInfo427;
    case FAMILY_JQMUFD: return UpdateUSBInfoJQMUFD;
    default: return UpdateUSBInfo;
  }
}

struct IdentityCase {
  const char* name;
  const char* controller;
};
// A failing case names itself in the log by its name.
void PrintTo(const IdentityCase& c, std::ostream* out) { *out << c.name; }

class IdentityAfterUpdateTest : public ::testing::TestWithParam<IdentityCase> {};

// After the update, copy 0 at page 0 and copy 1 at InfoCopyPage(record, 1) must both pass. The 427
// flow ends in the page-4 phase. A freshly cleared record must then identify the disk with the new
// identity and the serial set just before.
TEST_P(IdentityAfterUpdateTest, IdentifyReadsBackTheNewIdentity) {
  EngineDisk disk(OneDiskRig(GetParam().controller, "large64"));
  ASSERT_TRUE(disk.emu.ok()) << disk.emu.error();
  ASSERT_EQ(disk.record.Errors(), 0u);
  SetIdentity(ParamsOf(disk));
  std::memcpy(disk.record.serialNumber, "0123456789ABCD", 14);

  UpdateStepOf(disk.record.chipCode)(disk.record);
  ASSERT_EQ(disk.record.Errors(), 0u);
  EXPECT_EQ(disk.record.phase.load(), FlowFamilyOf(disk.record.chipCode) == FAMILY_427 ? PHASE_UPDATE_USB_PAGE4_INFO
                                                                                       : PHASE_UPDATE_USB_INFO);
  EXPECT_TRUE(CopyValid(disk, 0));
  EXPECT_TRUE(CopyValid(disk, InfoCopyPage(disk.record, 1)));

  CheckUSBInfo(disk.record);
  EXPECT_EQ(disk.record.Errors(), 0u);
  EXPECT_EQ(disk.record.phase.load(), PHASE_CHECK_USB_INFO);
  EXPECT_EQ(disk.record.vid, 0x1F2A);

  DeviceRecord fresh;
  fresh.Clear(0);
  IdentifyDevice(&fresh);
  ASSERT_EQ(fresh.Errors(), 0u);
  EXPECT_EQ(fresh.vid, 0x1F2A);
  EXPECT_EQ(fresh.pid, 0xBEEF);
  EXPECT_EQ(std::string(fresh.vendorId, 8), "Factory ");
  EXPECT_EQ(std::string(fresh.productId, 16), "Production Disk ");
  EXPECT_EQ(std::string(fresh.revision, 4), "3.21");
  EXPECT_EQ(std::string(fresh.serialNumber, 14), "0123456789ABCD");
}

INSTANTIATE_TEST_SUITE_P(Families, IdentityAfterUpdateTest,
                         ::testing::Values(IdentityCase{"QD426", "Vtq1"}, IdentityCase{"QD421", "QD02"},
                                           IdentityCase{"QD421Tagged", "QD11"}, IdentityCase{"QD10", "QD00"},
                                           IdentityCase{"QD427", "QD21"}, IdentityCase{"JQMUFD", "QD71"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct CopyCase {
  const char* name;
  const char* controller;
  const char* rigLines;
  char dgSupprt;
  bool markCopy0;  // bytes 4-5 of copy 0's spare are 00
  bool error;
  bool copy0Valid, copy1Valid;
  bool copy1Untouched;  // no command reached copy 1
  int copy1Erases;      // erases of copy 1's block, or -1 (not counted)
};
// A failing case names itself in the log by its name.
void PrintTo(const CopyCase& c, std::ostream* out) { *out << c.name; }

// Counts trace entries with opcode 0xFE at `page`, the form the erase test reads as "FE:256".
size_t ErasesAt(const EngineDisk& disk, uint32_t page) {
  size_t n = 0;
  for (const auto& e : disk.emu.Trace(0)) n += e.opcode == 0xFE && e.address == page;
  return n;
}

class CopyWriteTest : public ::testing::TestWithParam<CopyCase> {};

// Spare bytes 4 and 5 of copy 0 are zeroed before the step, for cases that test the spare mark.
// Copy 1 sits at page 256 on the large64 preset.
TEST_P(CopyWriteTest, JudgesEachCopy) {
  const CopyCase& c = GetParam();
  EngineDisk disk(OneDiskRig(c.controller, "large64", c.rigLines));
  ASSERT_TRUE(disk.emu.ok()) << disk.emu.error();
  SetIdentity(ParamsOf(disk));
  ParamsOf(disk).DGSupprt = c.dgSupprt;
  if (c.markCopy0) {
    uint8_t spare[16];
    std::memset(spare, 0xFF, sizeof spare);
    spare[4] = spare[5] = 0;
    ASSERT_TRUE(disk.emu.PokePage(0, 0, {}, spare));
  }
  // Clears setup and identification commands from the trace, so the counts cover only the update
  // step.
  disk.emu.ClearTrace(0);

  UpdateStepOf(disk.record.chipCode)(disk.record);

  EXPECT_EQ(disk.record.Errors(), c.error ? DEVERR_INFO_WRITE : 0u);
  EXPECT_EQ(CopyValid(disk, 0), c.copy0Valid);
  EXPECT_EQ(CopyValid(disk, 256), c.copy1Valid);
  // An untouched copy 1 means the step ended before it; otherwise a copy judged bad must be left
  // erased.
  if (c.copy1Untouched) {
    EXPECT_EQ(CommandsAt(disk, 256), 0u);
  } else if (!c.copy1Valid) {
    EXPECT_TRUE(Erased(disk, 256)) << "a bad copy stays erased";
  }
  if (c.copy1Erases >= 0) {
    EXPECT_EQ(ErasesAt(disk, 256), size_t(c.copy1Erases));
  }
}

// A read-back usable-blocks word above 1000 (bit 2 of byte 31 flipped):
// controllers 0x10 and 0x70 erase both copies' blocks, 0x20 only when copy 0
// reads it (its copy 1 is then erased before being written again), the
// others treat it as any mismatch.
#define OVER_LIMIT(page) "fault = bitFlip page=" #page " byte=31 bit=2\n"

// With DGSupprt '1', one failed copy is tolerated and two are not. With '0', a copy-1 failure sets
// the error, and a copy-0 erase failure ends the step before copy 1. QD02 honours the spare mark,
// while QD21 and QD71 write over it.
INSTANTIATE_TEST_SUITE_P(
    Copies, CopyWriteTest,
    ::testing::Values(
        CopyCase{"Copy1EraseFailsDG0", "Vtq1", "fault = eraseFail block=1\n", '0', false, true, true, false, false, -1},
        CopyCase{"Copy1EraseFailsDG1", "Vtq1", "fault = eraseFail block=1\n", '1', false, false, true, false, false, -1},
        CopyCase{"BothEraseFailDG1", "Vtq1", "fault = eraseFail block=0,1\n", '1', false, true, false, false, false, -1},
        CopyCase{"Copy0EraseFailsDG0EndsStep", "Vtq1", "fault = eraseFail block=0\n", '0', false, true, false, false,
                 true, -1},
        CopyCase{"Copy1MismatchDG0", "Vtq1", "fault = bitFlip page=256 byte=10\n", '0', false, true, true, false,
                 false, -1},
        CopyCase{"Copy1MismatchDG1", "QD02", "fault = bitFlip page=256 byte=10\n", '1', false, false, true, false,
                 false, -1},
        CopyCase{"SpareMarkDG0EndsStep", "QD02", "", '0', true, true, false, false, true, -1},
        CopyCase{"SpareMarkDG1", "QD02", "", '1', true, false, false, true, false, -1},
        // The QD427 writer: an erase failure without DGSupprt ends the step,
        // the spare area is read but not examined.
        CopyCase{"Qd427Copy1EraseFailsDG0", "QD21", "fault = eraseFail block=1\n", '0', false, true, true, false,
                 false, -1},
        CopyCase{"Qd427Copy0EraseFailsDG0EndsStep", "QD21", "fault = eraseFail block=0\n", '0', false, true, false,
                 false, true, -1},
        CopyCase{"Qd427Copy1MismatchDG1", "QD21", "fault = bitFlip page=256 byte=10\n", '1', false, false, true,
                 false, false, -1},
        CopyCase{"Qd427SpareMarkNotExamined", "QD21", "", '0', true, false, true, true, false, -1},
        // The JQM-UFD writer judges copies as the QD426 one does.
        CopyCase{"JqmCopy1EraseFailsDG0", "QD71", "fault = eraseFail block=1\n", '0', false, true, true, false,
                 false, -1},
        CopyCase{"JqmCopy0EraseFailsDG0EndsStep", "QD71", "fault = eraseFail block=0\n", '0', false, true, false,
                 false, true, -1},
        CopyCase{"JqmSpareMarkNotExamined", "QD71", "", '0', true, false, true, true, false, -1},
        CopyCase{"Qd00OverLimitErasesBoth", "QD00", OVER_LIMIT(256), '1', false, false, false, false, false, 2},
        CopyCase{"Qd01OverLimitIsAMismatch", "QD01", OVER_LIMIT(256), '1', false, false, true, false, false, 2},
        CopyCase{"Qd70OverLimitErasesBoth", "QD70", OVER_LIMIT(256), '1', false, false, false, false, false, 2},
        CopyCase{"Qd71OverLimitIsAMismatch", "QD71", OVER_LIMIT(256), '1', false, false, true, false, false, 2},
        CopyCase{"Qd20Copy0OverLimitErasesBoth", "QD20", OVER_LIMIT(0), '1', false, false, false, true, false, 2},
        CopyCase{"Qd21Copy0OverLimitIsAMismatch", "QD21", OVER_LIMIT(0), '1', false, false, false, true, false, 1},
        CopyCase{"Qd20Copy1OverLimitErasesOnlyIt", "QD20", OVER_LIMIT(256), '1', false, false, true, false, false,
                 2}),
    [](const auto& info) { return std::string(info.param.name); });

// With page size 0, each step sets its error without sending a command. CheckUSBInfo reports
// DEVERR_INFO_CHECK; the writers report DEVERR_INFO_WRITE.
TEST(InfoStepsTest, NoPageSizeFailsEveryStepWithoutACommand) {
  struct Case { const char* controller; void (*step)(DeviceRecord&); uint32_t error; };
  for (Case c : {Case{"Vtq1", UpdateUSBInfo, DEVERR_INFO_WRITE}, {"QD21", UpdateUSBInfo427, DEVERR_INFO_WRITE},
                 {"QD71", UpdateUSBInfoJQMUFD, DEVERR_INFO_WRITE}, {"QD02", WriteInitialUSBInfo, DEVERR_INFO_WRITE},
                 {"QD21", UpdateUSBPage4Info, DEVERR_INFO_WRITE}, {"QD02", CheckUSBInfo, DEVERR_INFO_CHECK}}) {
    EngineDisk disk(OneDiskRig(c.controller, "large64"));
    ASSERT_TRUE(disk.emu.ok()) << disk.emu.error();
    disk.record.pageSize = 0;
    disk.emu.ClearTrace(0);
    c.step(disk.record);
    EXPECT_EQ(disk.record.Errors(), c.error) << c.controller;
    EXPECT_TRUE(disk.emu.Trace(0).empty()) << c.controller;
  }
}

// The same five-chip layout the builder refuses must fail the step before any command reaches the
// disk.
TEST(InfoStepsTest, ZoneTablesBeyondTheirRowsAreNotWritten) {
  EngineDisk disk(OneDiskRig("QD02", "large64"));
  ASSERT_TRUE(disk.emu.ok()) << disk.emu.error();
  disk.record.usableBlocksPerZone = 1016;
  disk.record.chipCount = 5;
  disk.emu.ClearTrace(0);
  UpdateUSBInfo(disk.record);
  EXPECT_EQ(disk.record.Errors(), DEVERR_INFO_WRITE);
  EXPECT_TRUE(disk.emu.Trace(0).empty());
}

// The stop comes after one command, yet copy 0 is still written and verified and no error is set.
// Copy 1 gets no command.
TEST(InfoStepsTest, AStopNeverSplitsACopy) {
  EngineDisk disk(OneDiskRig("Vtq1", "large64"));
  ASSERT_TRUE(disk.emu.ok()) << disk.emu.error();
  SetIdentity(ParamsOf(disk));
  disk.emu.ClearTrace(0);
  {
    test::StopAfterCommands stop(1);  // right after copy 0's erase
    UpdateUSBInfo(disk.record);
  }
  EXPECT_EQ(disk.record.Errors(), 0u);
  EXPECT_TRUE(CopyValid(disk, 0)) << "copy 0 was written and verified after its erase";
  EXPECT_EQ(CommandsAt(disk, 256), 0u) << "copy 1 was not begun";
}

// g_stopFlag is raised before each initial writer runs; all three writers must still write both
// copies.
TEST(InfoStepsTest, InitialWriteGoesOutWhateverTheStopFlag) {
  for (const char* controller : {"QD02", "QD21", "QD71"}) {
    EngineDisk disk(OneDiskRig(controller, "large64"));
    ASSERT_TRUE(disk.emu.ok()) << disk.emu.error();
    g_stopFlag = 1;
    const ChipFamily family = RecordFamilyOf(disk.record.chipCode);
    (family == FAMILY_427      ? WriteInitialUSBInfo427
     : family == FAMILY_JQMUFD ? WriteInitialUSBInfoJQMUFD
                               : WriteInitialUSBInfo)(disk.record);
    // Lowered again because the flag is global and would stop later steps.
    g_stopFlag = 0;
    EXPECT_EQ(disk.record.Errors(), 0u) << controller;
    EXPECT_TRUE(CopyValid(disk, 0)) << controller;
    EXPECT_TRUE(CopyValid(disk, 256)) << controller;
    // On the 427 family, the initial writer also fills page 4. It starts with a length byte of 21
    // and the 20-character name, and bytes 130 to 137 hold fixed defaults.
    if (family == FAMILY_427) {
      std::vector<uint8_t> page4 = disk.emu.ReadPageData(0, 4);
      EXPECT_EQ(page4[0], 21);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(&page4[1]), 20), "USB Composite Device");
      EXPECT_EQ(std::vector<uint8_t>(page4.begin() + 130, page4.begin() + 138),
                (std::vector<uint8_t>{0x2C, 0x91, 0xCC, 0xC2, 0x09, 0x00, 0x01, '1'}));
    }
  }
}

// A disk pulled after the initial block and before the final one carries
// only the initial block; the next identification must take it for the disk
// it was before the block: the same usable blocks and capacity in the
// record, the same logical size in the controller. Every controller code
// with rules of its own whose flow writes the block, on every flash preset,
// on the multi-plane types no preset has, and with logical counts a preset
// does not have.
TEST(InfoStepsTest, ADiskWithOnlyTheInitialBlockIsIdentifiedAsABlankOne) {
  const std::vector<std::string> presets = {"small32",  "large64",   "large64x2", "lastpage",
                                            "large4k",  "halfzone",  "halfblock", "special0e",
                                            "smallpage60", "plane72", "plane74"};
  struct Variant {
    std::string preset, more;
  };
  std::vector<Variant> variants;
  for (const std::string& preset : presets) variants.push_back({preset, ""});
  // These extra variants add logical counts and flash types that no preset carries.
  variants.push_back({"large64", "logicalBlocksPerZone = 990\n"});
  variants.push_back({"halfzone", "logicalBlocksPerZone = 496\n"});
  variants.push_back({"plane74", "logicalBlocksPerZone = 96\n"});
  variants.push_back({"plane72", "flashType = 0x73\n"});
  variants.push_back({"plane74", "flashType = 0x76\n"});
  variants.push_back({"small32", "flashType = 0x2A\n"});
  for (const char* controller : {"QD00", "QD01", "QD05", "QD12", "QD21", "QD70", "QD71", "QD72"}) {
    for (const Variant& v : variants) {
      SCOPED_TRACE(std::string(controller) + " on " + v.preset + " " + v.more);
      EngineDisk disk(OneDiskRig(controller, v.preset, v.more));
      ASSERT_TRUE(disk.emu.ok()) << disk.emu.error();
      ASSERT_EQ(disk.record.Errors(), 0u);
      // Taken before the write, to compare with what a new identification finds.
      const uint16_t usable = disk.record.usableBlocksPerZone, logical = disk.record.logicalBlocksPerZone;
      const uint32_t capacity = disk.record.capacity, sectors = disk.emu.Info(0).capacity;
      const ChipFamily family = RecordFamilyOf(disk.record.chipCode);
      (family == FAMILY_427      ? WriteInitialUSBInfo427
       : family == FAMILY_JQMUFD ? WriteInitialUSBInfoJQMUFD
                                 : WriteInitialUSBInfo)(disk.record);
      ASSERT_EQ(disk.record.Errors(), 0u);
      ASSERT_TRUE(CopyValid(disk, 0));
      // Makes the controller read its configuration again, so the logical sector count reflects
      // the initial block just written.
      ReloadFlashConfig(&disk.record);
      EXPECT_EQ(disk.emu.Info(0).capacity, sectors) << "the controller's logical sectors";

      DeviceRecord again;
      again.Clear(0);
      IdentifyDevice(&again);
      ASSERT_EQ(again.Errors(), 0u);
      EXPECT_EQ(again.usableBlocksPerZone, usable);
      EXPECT_EQ(again.logicalBlocksPerZone, logical);
      EXPECT_EQ(again.capacity, capacity);
    }
  }
}

// On the QD01 rig (chip 0x11), an update with bank 2 register 0x22 at 0xFF must leave 0xF9 in bank
// 3 register 0x22.
TEST(InfoStepsTest, QD11TakesRegister22IntoBank3) {
  EngineDisk disk(OneDiskRig("QD01", "large64", "register = 2:0x22=0xFF\n"));
  ASSERT_TRUE(disk.emu.ok()) << disk.emu.error();
  ASSERT_EQ(disk.record.chipCode, 0x11);
  UpdateUSBInfo(disk.record);
  EXPECT_EQ(disk.record.Errors(), 0u);
  EXPECT_EQ(disk.emu.Register(0, 3, 0x22), 0xF9);
}

// After the update, the spare of page 0 on QD11 starts with six fixed tag bytes that CheckUSBInfo
// later requires.
TEST(InfoStepsTest, TaggedControllersGetTheSpareTag) {
  EngineDisk disk(OneDiskRig("QD11", "large64"));
  ASSERT_TRUE(disk.emu.ok()) << disk.emu.error();
  UpdateUSBInfo(disk.record);
  ASSERT_EQ(disk.record.Errors(), 0u);
  auto spare = disk.emu.ReadSpare(0, 0);
  EXPECT_EQ(std::vector<uint8_t>(spare.begin(), spare.begin() + 6),
            (std::vector<uint8_t>{0x6C, 0x6C, 0xC6, 0xC6, 0xFF, 0xFF}));
}

// The wait allows 100 senses (opcode 0x1A). A disk that settles after 99 passes. One that needs
// 100, or never settles, fails with exactly 100 senses.
TEST(InfoStepsTest, WriteProtectWaitIsBounded) {
  struct Case { const char* lines; uint32_t error; size_t senses; };
  for (Case c : {Case{"writeProtectSettle = 99\n", 0, 100}, {"writeProtectSettle = 100\n", DEVERR_INFO_WRITE, 100},
                 {"fault = stuckWriteProtect\n", DEVERR_INFO_WRITE, 100}}) {
    EngineDisk disk(OneDiskRig("QD21", "large64", c.lines));
    ASSERT_TRUE(disk.emu.ok()) << disk.emu.error();
    disk.emu.ClearTrace(0);
    UpdateUSBInfo427(disk.record);
    EXPECT_EQ(disk.record.Errors(), c.error) << c.lines;
    size_t senses = 0;
    for (const auto& e : disk.emu.Trace(0)) senses += e.opcode == 0x1A;
    EXPECT_EQ(senses, c.senses) << c.lines;
  }
}

// A valid info page for `record`'s disk, built as UpdateUSBInfo would.
std::vector<uint8_t> ValidInfoPage(const DeviceRecord& from, const DeviceParamRecord& params) {
  // Builds with the 427 builder whatever the chip, with 1000 usable blocks, no half-size zone flag
  // and a fixed serial, onto a page of 0xFF sized to the disk's page. A failed build is only
  // recorded by EXPECT_TRUE, and the page is still returned.
  DeviceRecord record;
  record.chipCode = from.chipCode;
  record.flashType = from.flashType;
  record.flashFlags = from.flashFlags & ~FLASH_HALF_SIZE_ZONES;
  record.pageSize = from.pageSize;
  record.zonesPerChip = from.zonesPerChip;
  record.chipCount = from.chipCount;
  record.usableBlocksPerZone = 1000;
  record.partitionBound1 = from.partitionBound1;
  record.partitionBound2 = from.partitionBound2;
  std::memcpy(record.serialNumber, "00000000000042", 14);
  std::vector<uint8_t> page(from.pageSize, 0xFF);
  EXPECT_TRUE(BuildUpdateInfoPage427(record, params, {}, page.data()));
  return page;
}

// On halfblock, copy 1 sits at page 128. One valid copy there passes only with DGSupprt '1', and
// its serial and VID reach the record. The same page at 256 is not where copy 1 is read, so it
// fails.
TEST(CheckUSBInfoTest, HalfBlockCopy1SitsAtHalfTheStride) {
  struct Case { uint32_t page; char dgSupprt; uint32_t error; };
  for (Case c : {Case{128, '1', 0}, {128, '0', DEVERR_INFO_CHECK}, {256, '1', DEVERR_INFO_CHECK}}) {
    EngineDisk disk(OneDiskRig("QD21", "halfblock"));
    ASSERT_TRUE(disk.emu.ok()) << disk.emu.error();
    SetIdentity(g_param427);
    g_param427.DGSupprt = c.dgSupprt;
    ASSERT_TRUE(disk.emu.PokePage(0, c.page, ValidInfoPage(disk.record, g_param427)));
    CheckUSBInfo(disk.record);
    EXPECT_EQ(disk.record.Errors(), c.error) << c.page << " " << c.dgSupprt;
    if (!c.error) {
      EXPECT_EQ(std::string(disk.record.serialNumber, 14), "00000000000042");
      EXPECT_EQ(disk.record.vid, 0x1F2A);
    }
  }
}

TEST(CheckUSBInfoTest, RejectsBrokenCopies) {
  struct Case { const char* name; const char* controller; int offset; uint8_t value; uint32_t error; };
  const Case cases[] = {
      {"Valid", "QD21", -1, 0, 0},
      {"CheckByteOff", "QD21", 63, 0x01, DEVERR_INFO_CHECK},
      {"MarkMissing", "QD21", 121, 'M', DEVERR_INFO_CHECK},
      {"NulInDescriptor", "QD21", 10, 0x00, DEVERR_INFO_CHECK},
      {"NoSpareTag", "QD11", -1, 0, DEVERR_INFO_CHECK},
  };
  for (const Case& c : cases) {
    EngineDisk disk(OneDiskRig(c.controller, "large64"));
    ASSERT_TRUE(disk.emu.ok()) << disk.emu.error();
    DeviceParamRecord params{};
    SetIdentity(params);
    std::vector<uint8_t> page = ValidInfoPage(disk.record, params);
    // Byte 63 is shifted without redoing the check bytes, so only the sum is wrong.
    if (c.offset == 63) page[63] = uint8_t(page[63] + c.value);
    // Other offsets get fresh check bytes, so the check fails on that byte's content alone.
    if (c.offset >= 0 && c.offset != 63) {
      page[c.offset] = c.value;
      if (c.offset != 10) SetInfoCheckBytes(page.data());
    }
    if (c.offset == 10) {  // keep the sums right so only the NUL character is wrong
      SetInfoCheckBytes(page.data());
    }
    // Both copies are identical, so CheckUSBInfo cannot fall back on a good one.
    for (uint32_t at : {0u, 256u}) ASSERT_TRUE(disk.emu.PokePage(0, at, page));
    CheckUSBInfo(disk.record);
    EXPECT_EQ(disk.record.Errors(), c.error) << c.name;
  }
}

// After an update that clears the descriptor, the check must accept the block and overwrite the
// record's serial with what the block holds.
TEST(CheckUSBInfoTest, NoSerialBlockIsValid) {
  EngineDisk disk(OneDiskRig("QD02", "large64"));
  ASSERT_TRUE(disk.emu.ok()) << disk.emu.error();
  SetIdentity(g_param421);
  disk.record.serialModeA = 'A';
  disk.record.serialModeB = 'F';
  UpdateUSBInfo(disk.record);
  ASSERT_EQ(disk.record.Errors(), 0u);
  std::memcpy(disk.record.serialNumber, "XXXXXXXXXXXXXX", 14);
  CheckUSBInfo(disk.record);
  EXPECT_EQ(disk.record.Errors(), 0u);
  // Bytes 0-27 are cleared: the descriptor's last character (byte 28) stays.
  EXPECT_EQ(std::string(disk.record.serialNumber, 14), std::string(13, '\0') + "0");
}

// Writes a valid 427 block first, then changes the hub options, so the page-4 step has new values
// to patch into both copies.
class Page4Test : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(disk.emu.ok()) << disk.emu.error();
    SetIdentity(g_param427);
    g_param427.FingerPrintEnable = '1';
    UpdateUSBInfo427(disk.record);
    ASSERT_EQ(disk.record.Errors(), 0u);
    g_param427.HubEnable = '1';
    g_param427.ExtPortEnable = '2';
    g_param427.ExtPortClock = '3';
  }
  // Constructed before SetUp runs, which then checks the emulator is ready.
  EngineDisk disk{OneDiskRig("QD21", "large64")};
};

// Both copies' page 4 (base + 4) must hold the same bytes the patch test gives for hub '1', port
// '2', clock '3' and sensor '1'. Each info page must stay valid afterwards.
TEST_F(Page4Test, PatchesTheHubOptionsOfBothCopies) {
  UpdateUSBPage4Info(disk.record);
  EXPECT_EQ(disk.record.Errors(), 0u);
  EXPECT_EQ(disk.record.phase.load(), PHASE_UPDATE_USB_PAGE4_INFO);
  for (uint32_t base : {0u, 256u}) {
    std::vector<uint8_t> page4 = disk.emu.ReadPageData(0, base + 4);
    EXPECT_EQ(page4[130], 0x34);
    EXPECT_EQ(page4[134], 0x69);
    EXPECT_EQ(page4[135], 0x00);
    EXPECT_EQ(page4[136] & 1, 1);
    EXPECT_TRUE(CopyValid(disk, base));
  }
}

// Flipping a bit of copy 1's byte 63 breaks its sum. The step must then leave copy 1's info page
// and page 4 as they were and report the error, while copy 0 is still patched.
TEST_F(Page4Test, AnInvalidInfoPageIsNotRewritten) {
  std::vector<uint8_t> copy1 = disk.emu.ReadPageData(0, 256);
  copy1[63] ^= 0x10;
  ASSERT_TRUE(disk.emu.PokePage(0, 256, copy1));
  const std::vector<uint8_t> page4Before = disk.emu.ReadPageData(0, 260);
  UpdateUSBPage4Info(disk.record);
  EXPECT_EQ(disk.record.Errors(), DEVERR_INFO_WRITE);
  EXPECT_EQ(disk.emu.ReadPageData(0, 256), copy1) << "no check bytes over a broken page";
  EXPECT_EQ(disk.emu.ReadPageData(0, 260), page4Before);
  EXPECT_EQ(disk.emu.ReadPageData(0, 4)[130], 0x34);
}

TEST(Page4MismatchTest, DumpsMaskPasswordAndHint) {
  // The bit flip hits page 0 byte 43 only after two reads, so identification and the first reads
  // see the page unchanged.
  EngineDisk disk(OneDiskRig("QD21", "large64", "fault = bitFlip page=0 byte=43 after=2\n"));
  ASSERT_TRUE(disk.emu.ok()) << disk.emu.error();
  DeviceParamRecord& params = g_param427;
  SetIdentity(params);
  params.Pub1Option = '1';
  params.SecOption = '1';
  std::memcpy(params.Password, "Zq9x", 4);
  std::memcpy(params.Hint, "HintTextHere", 12);
  disk.record.partitionBound1 = 400;
  disk.record.partitionBound2 = 600;
  const std::vector<uint8_t> page = ValidInfoPage(disk.record, params);
  // The password occupies bytes 42 to 45, so the flipped byte 43 lies inside it.
  ASSERT_EQ(std::string(reinterpret_cast<const char*>(&page[42]), 4), "Zq9x");
  for (uint32_t at : {0u, 256u}) ASSERT_TRUE(disk.emu.PokePage(0, at, page));

  UpdateUSBPage4Info(disk.record);
  EXPECT_EQ(disk.record.Errors(), DEVERR_INFO_WRITE);
  const std::string& debug = disk.output.debug;
  // The mismatch offset 0x2b (43) must be logged, but neither the password, three of its
  // characters nor the hint may appear in the debug text.
  EXPECT_NE(debug.find("Offset of Data Not Match : 0x2b"), std::string::npos) << debug.substr(0, 400);
  EXPECT_EQ(debug.find("Zq9x"), std::string::npos);
  EXPECT_EQ(debug.find("Zq9"), std::string::npos);
  EXPECT_EQ(debug.find("HintText"), std::string::npos);
  EXPECT_TRUE(CopyValid(disk, 256));
}

// A page-4 page that does not read back as written (byte 200 of every page-4
// read from read number `after` + 1 on) fails its copy and erases the
// copy's block; the copy's info page is written again, so the disk keeps two
// info blocks. The failed copy counts toward DEVERR_INFO_WRITE.
struct Page4MismatchCase {
  const char* name;
  bool update;  // UpdateUSBPage4Info after UpdateUSBInfo427, else the initial writer
  char dgSupprt;
  uint32_t errors;
};
// A failing case names itself in the log by its name.
void PrintTo(const Page4MismatchCase& c, std::ostream* out) { *out << c.name; }

class Page4MismatchKeepsTheInfoPage : public ::testing::TestWithParam<Page4MismatchCase> {};

// `after` counts the page-4 reads that come before the flip, so only the check of the written page
// sees a wrong byte 200.
TEST_P(Page4MismatchKeepsTheInfoPage, OfTheFailedCopy) {
  const Page4MismatchCase& c = GetParam();
  // Reads of page 4: identification, the writer's read-back, then (update)
  // the step's read and its read-back.
  const int after = c.update ? 2 : 1;
  EngineDisk disk(OneDiskRig("QD21", "large64",
                             "fault = bitFlip page=4 byte=200 after=" + std::to_string(after) + "\n"));
  ASSERT_TRUE(disk.emu.ok()) << disk.emu.error();
  SetIdentity(g_param427);
  g_param427.DGSupprt = c.dgSupprt;
  if (c.update) {
    UpdateUSBInfo427(disk.record);
    ASSERT_EQ(disk.record.Errors(), 0u);
    UpdateUSBPage4Info(disk.record);
  } else {
    WriteInitialUSBInfo427(disk.record);
  }
  EXPECT_EQ(disk.record.Errors(), c.errors);
  // The failed copy keeps its info page while its page 4 is erased, and copy 1 keeps its own page
  // 4 (byte 158 is 0x0B).
  EXPECT_TRUE(CopyValid(disk, 0)) << "the failed copy keeps its info page";
  EXPECT_TRUE(Erased(disk, 4)) << "its page 4 went with the erase";
  EXPECT_TRUE(CopyValid(disk, 256));
  EXPECT_EQ(disk.emu.ReadPageData(0, 260)[158], 0x0B) << "the other copy's page 4 stands";
}

INSTANTIATE_TEST_SUITE_P(
    Writers, Page4MismatchKeepsTheInfoPage,
    ::testing::Values(Page4MismatchCase{"InitialTolerated", false, '1', 0},
                      Page4MismatchCase{"Initial", false, '0', DEVERR_INFO_WRITE},
                      Page4MismatchCase{"UpdateTolerated", true, '1', 0},
                      Page4MismatchCase{"Update", true, '0', DEVERR_INFO_WRITE}),
    [](const auto& info) { return std::string(info.param.name); });

// An erase that fails in UpdateUSBPage4Info fails its copy, but page 4 and
// the info page are still written and checked.
TEST(Page4EraseFailureTest, TheCopyIsStillWrittenAndChecked) {
  // Block 0 fails to erase only after its first erase, so the info update succeeds and the page-4
  // step meets the failure.
  EngineDisk disk(OneDiskRig("QD21", "large64", "fault = eraseFail block=0 after=1\n"));
  ASSERT_TRUE(disk.emu.ok()) << disk.emu.error();
  SetIdentity(g_param427);
  g_param427.DGSupprt = '1';
  UpdateUSBInfo427(disk.record);
  ASSERT_EQ(disk.record.Errors(), 0u);
  disk.emu.ClearTrace(0);
  UpdateUSBPage4Info(disk.record);
  EXPECT_EQ(disk.record.Errors(), 0u) << "one failed copy is tolerated";
  // Keeps only commands with opcodes 0xFA and 0xFE, each given as opcode and address, e.g. "FE:0".
  const std::vector<std::string> commands = disk.Commands({0xFA, 0xFE});
  // Copy 0's commands run up to copy 1's erase; its page 4 does not read
  // back over the unerased block, so that erase is tried once more.
  const auto copy1 = std::find(commands.begin(), commands.end(), "FE:256");
  EXPECT_EQ(std::vector<std::string>(commands.begin(), copy1),
            (std::vector<std::string>{"FE:0", "FA:4", "FE:0", "FA:0"}));
  EXPECT_TRUE(CopyValid(disk, 0));
  EXPECT_TRUE(CopyValid(disk, 256));
}

}  // namespace
}  // namespace trevik
