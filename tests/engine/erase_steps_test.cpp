#include <gtest/gtest.h>

#include <sstream>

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

  const uint8_t nibble = disk.record.chipCode >> 4;
  void (*step)(DeviceRecord&) = nullptr;
  if (c.step == Step::kInit)
    step = nibble == 2 ? InitEraseBlocks427 : nibble == 7 ? InitEraseBlocksJQMUFD : InitEraseBlocks;
  else
    step = nibble == 2 ? EraseAllBlocks427 : nibble == 7 ? EraseAllBlocksJQMUFD : EraseAllBlocks;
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
