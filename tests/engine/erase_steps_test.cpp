#include <gtest/gtest.h>

#include <sstream>

#include "engine/dispatch/dispatcher.h"
#include "engine/erase/erase_steps.h"
#include "tests/engine/engine_disk.h"

namespace trevik {
namespace {

using test::EngineDisk;
using Texts = std::vector<std::string>;

// Expands a per-block template ("F9:{l} FE:{a}") over blocks [first, last):
// {a} the block's first page, {l} its last page, {h} its second half.
Texts PerBlock(const std::string& pattern, uint32_t first, uint32_t last, uint32_t stride = 256,
               uint32_t pagesPerBlock = 64) {
  Texts texts;
  for (uint32_t b = first; b < last; ++b) {
    std::istringstream words(pattern);
    for (std::string word; words >> word;) {
      const uint32_t a = b * stride;
      for (auto [key, value] : {std::pair{"{a}", a}, {"{l}", a + pagesPerBlock - 1}, {"{h}", a + stride / 2}})
        if (auto at = word.find(key); at != std::string::npos) word.replace(at, 3, std::to_string(value));
      texts.push_back(word);
    }
  }
  return texts;
}

Texts Join(std::initializer_list<Texts> parts) {
  Texts all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

enum class Step { kInit, kErase };

struct EraseCase {
  const char* name;
  const char* controller;
  const char* rigLines;  // flag overrides of the 8-block disk
  uint16_t flashType;    // 0: as the disk reports it
  Step step;
  Texts expected;
  uint8_t phase;  // phase after the step
};
// A failing case names itself in the log by its name.
void PrintTo(const EraseCase& c, std::ostream* out) { *out << c.name; }

// Eight blocks of 64 pages at a stride of 256; one chip, one zone.
constexpr const char* kEightBlocks = "blocksPerZone = 8\nlogicalBlocksPerZone = 6\n";
const Texts kEnd = {"F7:0"};
const Texts kRegisterReset = {"FD.00:35444"};  // 0x8A74
const Texts kBlankCheck = {"F8:0", "F8:256"};
const Texts kFirstRange = {"FD.06:128"};       // chip 0, block 2, 56 blocks

class EraseStepsTest : public ::testing::TestWithParam<EraseCase> {};

TEST_P(EraseStepsTest, SendsTheCommandsOfItsVariant) {
  const EraseCase& c = GetParam();
  EngineDisk disk(test::OneDiskRig(c.controller, "large64", std::string(kEightBlocks) + c.rigLines));
  ASSERT_TRUE(disk.emu.ok()) << disk.emu.error();
  ASSERT_EQ(disk.record.Errors(), 0u);
  if (c.flashType) {
    // As identification leaves the record for such flash: multi-plane types
    // other than 0x72-0x76 have no block count.
    disk.record.flashType = c.flashType;
    if ((c.flashType & 0xF0) == 0x70) disk.record.totalBlocks = 0;
  }
  DeviceParamRecord* params = ParamRecordForChip(disk.record.chipCode);
  ASSERT_NE(params, nullptr);
  params->InitialErase = '1';
  params->DiskErase = '1';
  disk.emu.ClearTrace(0);

  const ChipFamily family = RecordFamilyOf(disk.record.chipCode);
  void (*step)(DeviceRecord&) = nullptr;
  if (c.step == Step::kInit)
    step = family == FAMILY_427      ? InitEraseBlocks427
           : family == FAMILY_JQMUFD ? InitEraseBlocksJQMUFD
                                     : InitEraseBlocks;
  else
    step = family == FAMILY_427 ? EraseAllBlocks427 : family == FAMILY_JQMUFD ? EraseAllBlocksJQMUFD : EraseAllBlocks;
  step(disk.record);

  EXPECT_EQ(disk.Commands(), c.expected);
  EXPECT_EQ(disk.record.percent.load(), 100u);
  EXPECT_EQ(disk.record.phase.load(), c.phase);
  EXPECT_EQ(disk.record.Errors() & ~uint32_t{DEVERR_INFO_CHECK}, 0u);
}

const EraseCase kCases[] = {
    // InitErase
    {"Qd426Other", "Vtq1", "", 0, Step::kInit, Join({PerBlock("FE:{a}", 0, 8), kEnd}), PHASE_INIT_ERASE},
    {"Qd426DensityE", "Vtq1", "", 0x5E, Step::kInit, {}, PHASE_INIT_ERASE},
    {"Qd426MultiPlaneHostPass", "Vtq1", "", 0x71, Step::kInit, kEnd, PHASE_INIT_ERASE},
    {"Qd421Other", "QD03", "flashFlags = 0x48\n", 0, Step::kInit,
     Join({PerBlock("FE:{a}", 0, 8), kEnd, kRegisterReset, kBlankCheck}), PHASE_INIT_ERASE},
    {"Qd421OtherNoResetWithoutBit6", "QD03", "", 0, Step::kInit, Join({PerBlock("FE:{a}", 0, 8), kEnd, kBlankCheck}),
     PHASE_INIT_ERASE},
    {"Qd421DensityE", "QD03", "", 0x5E, Step::kInit, kBlankCheck, PHASE_NONE},
    {"Qd421MultiPlane", "QD03", "", 0x71, Step::kInit, Join({kFirstRange, kEnd, kBlankCheck}),
     PHASE_INIT_ERASE},
    {"Qd421Type7E", "QD03", "", 0x7E, Step::kInit, Join({kFirstRange, kEnd, kBlankCheck}),
     PHASE_INIT_ERASE},
    {"Qd427Other", "QD21", "flashFlags = 0x48\n", 0, Step::kInit,
     Join({PerBlock("FE:{a}", 0, 8), kEnd, kRegisterReset}), PHASE_INIT_ERASE},
    {"Qd427DensityE", "QD21", "", 0x5E, Step::kInit, {}, PHASE_NONE},
    {"Qd427MultiPlane", "QD21", "", 0x71, Step::kInit, Join({kFirstRange, kEnd}), PHASE_INIT_ERASE},
    {"JqmOther", "QD71", "flashFlags = 0x48\n", 0, Step::kInit, Join({PerBlock("FE:{a}", 0, 8), kEnd, kRegisterReset}),
     PHASE_INIT_ERASE},
    {"JqmDensityE", "QD71", "", 0x5E, Step::kInit, {}, PHASE_NONE},
    {"JqmMultiPlane", "QD71", "", 0x71, Step::kInit, {}, PHASE_NONE},
    // Erase: r1 / m per family, start block, register reset
    {"EraseQd426Other", "Vtq1", "flashFlags = 0x18\n", 0, Step::kErase,
     Join({PerBlock("F9:{a} FE:{a} F9:{l}", 0, 8), kEnd}), PHASE_ERASE},
    {"EraseQd426DensityE", "Vtq1", "", 0x5E, Step::kErase, {}, PHASE_ERASE},
    {"EraseQd426MultiPlaneHostPass", "Vtq1", "", 0x71, Step::kErase, kEnd, PHASE_ERASE},
    {"EraseQd421Other", "QD03", "flashFlags = 0x58\n", 0, Step::kErase,
     Join({PerBlock("F9:{l} FE:{a} F9:{l}", 2, 8), kEnd, kRegisterReset}), PHASE_ERASE},
    {"EraseQd421DensityE", "QD03", "", 0x5E, Step::kErase, {}, PHASE_NONE},
    {"EraseQd421MultiPlane", "QD03", "", 0x71, Step::kErase, Join({kFirstRange, kEnd}), PHASE_ERASE},
    {"EraseQd427Other", "QD21", "flashFlags = 0x18\n", 0, Step::kErase,
     Join({PerBlock("F9:{l} FE:{a} F9:{a}", 2, 8), kEnd}), PHASE_ERASE},
    {"EraseQd427DensityE", "QD21", "", 0x5E, Step::kErase, {}, PHASE_NONE},
    {"EraseQd427MultiPlaneAsOther", "QD21", "", 0x71, Step::kErase, kEnd, PHASE_ERASE},
    {"EraseQd427HalfBlocks", "QD21", "flashFlags = 0x88\n", 0, Step::kErase,
     Join({PerBlock("F9:{a} FE:{a} F9:{a} F9:{h} FE:{h} F9:{h}", 1, 8), kEnd}), PHASE_ERASE},
    {"EraseQd427HalfBlocksMarkInLastPage", "QD21", "flashFlags = 0x98\n", 0, Step::kErase,
     Join({PerBlock("F9:{l} FE:{a} F9:{a} F9:{l} FE:{h} F9:{h}", 1, 8), kEnd}), PHASE_ERASE},
    {"EraseQd427DensityEHalfBlocks", "QD21", "flashFlags = 0x88\n", 0x5E, Step::kErase,
     Join({PerBlock("F9:{a} FE:{a} F9:{a} F9:{h} FE:{h} F9:{h}", 1, 8), kEnd}), PHASE_ERASE},
    {"EraseJqmOther", "QD71", "flashFlags = 0x18\n", 0, Step::kErase,
     Join({PerBlock("F9:{l} FE:{a} F9:{l}", 2, 8), kEnd}), PHASE_ERASE},
    {"EraseJqmDensityE", "QD71", "", 0x5E, Step::kErase, {}, PHASE_NONE},
    {"EraseJqmMultiPlane", "QD71", "", 0x71, Step::kErase, {}, PHASE_NONE},
};

INSTANTIATE_TEST_SUITE_P(Variants, EraseStepsTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace trevik

namespace trevik {
namespace {

using test::EngineDisk;

EngineDisk* MakeDisk(const char* controller, const std::string& more = "") {
  auto* disk = new EngineDisk(test::OneDiskRig(controller, "large64", std::string(kEightBlocks) + more));
  DeviceParamRecord* params = ParamRecordForChip(disk->record.chipCode);
  params->InitialErase = '1';
  params->DiskErase = '1';
  disk->emu.ClearTrace(0);
  return disk;
}

TEST(EraseStepEdgeTest, ASwitchOtherThanOneOrAnotherFamilyOnlyEndsAtFullPercent) {
  std::unique_ptr<EngineDisk> disk(MakeDisk("QD03"));
  g_param421.InitialErase = '0';
  InitEraseBlocks(disk->record);
  EXPECT_TRUE(disk->Commands().empty());
  EXPECT_EQ(disk->record.percent.load(), 100u);
  disk->record.SetPercent(0);
  InitEraseBlocks427(disk->record);  // a QD421 disk: not this step's family
  EXPECT_TRUE(disk->Commands().empty());
  EXPECT_EQ(disk->record.percent.load(), 100u);
}

TEST(EraseStepEdgeTest, FactoryBadBlocksAreMarkedWithoutErasingOnesWithAMark) {
  std::unique_ptr<EngineDisk> disk(MakeDisk("QD71", "badBlocks = 4\n"));
  InitEraseBlocksJQMUFD(disk->record);  // the erase of block 4 fails: marked
  EXPECT_EQ(disk->Commands({0xFB}), (std::vector<std::string>{"FB:1024"}));
  disk->emu.ClearTrace(0);
  EraseAllBlocksJQMUFD(disk->record);  // block 4 carries marks: marked again, not erased
  const auto commands = disk->Commands();
  EXPECT_EQ(std::count(commands.begin(), commands.end(), "FE:1024"), 0);
  EXPECT_EQ(std::count(commands.begin(), commands.end(), "FB:1024"), 1);
}

TEST(EraseStepEdgeTest, Qd421BlankCheckNeedsBothInfoBlocksWritten) {
  struct Case {
    bool block0;
    bool block1;
    bool error;
  };
  for (Case c : {Case{true, false, false}, Case{true, true, true}, Case{false, false, false}}) {
    // Blocks whose erase fails keep what they hold.
    std::string faults = "fault = eraseFail block=0\nfault = eraseFail block=1\n";
    std::unique_ptr<EngineDisk> disk(MakeDisk("QD03", faults));
    std::vector<uint8_t> written(2048, 0x00);
    if (c.block0) disk->emu.PokePage(0, 0, written);
    if (c.block1) disk->emu.PokePage(0, 256, written);
    InitEraseBlocks(disk->record);
    EXPECT_EQ(bool(disk->record.Errors() & DEVERR_INFO_CHECK), c.error) << c.block0 << c.block1;
  }
}

TEST(EraseStepEdgeTest, StoppedQd421InitEraseJudgesNoUnreadBlock) {
  std::unique_ptr<EngineDisk> disk(MakeDisk("QD03"));
  g_stopFlag = 1;
  InitEraseBlocks(disk->record);
  // Only the end of the pass goes out; no page is read for the check, and
  // pages never read are not taken for written ones.
  EXPECT_EQ(disk->Commands(), (std::vector<std::string>{"F7:0"}));
  EXPECT_EQ(disk->record.Errors(), 0u);
}

// A Stop while a whole Start is erasing a QD421 disk: the disk ends stopped
// without an error ("Not Complete"), whichever command the stop came after.
TEST(EraseStepEdgeTest, StopDuringTheInitialEraseOfAStartLeavesNoError) {
  for (int stopAfter : {5, 8, 12, 13}) {
    std::unique_ptr<EngineDisk> disk(MakeDisk("QD03"));
    // Blocks 0 and 1 hold the info block of an earlier production run.
    const std::vector<uint8_t> earlier(2048, 0x5A);
    disk->emu.PokePage(0, 0, earlier);
    disk->emu.PokePage(0, 256, earlier);
    {
      test::StopAfterCommands stop(stopAfter);
      RunStartFlow(disk->record);
    }
    EXPECT_EQ(disk->record.GetRunState(), RUN_STOPPED) << stopAfter;
    EXPECT_EQ(disk->record.Errors(), 0u) << stopAfter << std::hex << ": 0x" << disk->record.Errors();
  }
}

TEST(EraseStepEdgeTest, AFailedRangeEraseEndsThePassWithoutItsEnd) {
  std::unique_ptr<EngineDisk> disk(MakeDisk("QD21", "fault = commandFail opcode=0xFD sub=0x06\n"));
  disk->record.flashType = 0x71;
  disk->record.totalBlocks = 0;
  InitEraseBlocks427(disk->record);
  EXPECT_EQ(disk->emu.Trace(0).size(), 1u);  // the first range, no end of the pass
  EXPECT_TRUE(disk->record.Errors() & DEVERR_COMMAND);
  EXPECT_LT(disk->record.percent.load(), 100u);
}

TEST(EraseStepEdgeTest, RangePassCoversEveryChipInRangesOf64) {
  auto disk = std::make_unique<EngineDisk>(
      test::OneDiskRig("QD21", "large64", "blocksPerZone = 128\nchipCount = 2\nlogicalBlocksPerZone = 100\n"));
  ASSERT_EQ(disk->record.totalBlocks, 256u);  // 128 per chip: two ranges each
  g_param427.InitialErase = '1';
  disk->record.flashType = 0x72;
  disk->record.planes = 2;
  disk->emu.ClearTrace(0);
  InitEraseBlocks427(disk->record);
  // Page addresses grow by 64 pages x 64 / 2 planes per range; the first
  // range of chip 0 is covered by the first command.
  std::vector<std::pair<uint8_t, uint32_t>> ranges;
  for (const auto& e : disk->emu.Trace(0))
    if (e.opcode == 0xFD && e.sub == 0x06) ranges.push_back({e.cdb[3], e.address});
  EXPECT_EQ(ranges, (std::vector<std::pair<uint8_t, uint32_t>>{{0, 128}, {0, 2048}, {1, 0}, {1, 2048}}));
  EXPECT_EQ(disk->record.percent.load(), 100u);
}

}  // namespace
}  // namespace trevik
