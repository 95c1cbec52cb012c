// The same flash gets the same row and capacity at every Start: fresh, after
// a whole Start, and after a Start cut off by a pull. Each disk below is
// produced twice on the same backing files (and once more after each pull),
// and every time it ends with the row and capacity that its bad blocks and
// its flow's rules give it; no command reaches past the disk's end.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/production/production_rig.h"

namespace trevik::test {
namespace {

struct VerdictCase {
  const char* name;
  const char* controller;
  const char* preset;
  const char* more;  // further rig lines
  const char* row;
  uint32_t capacity;  // sectors
};

// Usable blocks a zone times zones, chips and block stride.
constexpr uint32_t Sectors(uint32_t usable, uint32_t zones, uint32_t chips, uint32_t stride) {
  return usable * zones * chips * stride;
}

const VerdictCase kCases[] = {
    // JQM-UFD keeps the value it finds while every zone holds it; 191 bad
    // blocks exceed the reserve of 20: zone 0 holds 1020 - 191 - 2 = 827.
    {"JqmLargeBlocks191Bad", "QD71", "large64", "badBlocks = 10-200", "Code:0x48 ", Sectors(827, 1, 1, 256)},
    // 20 bad blocks (W = 22) exceed the reserve; zone 0 still holds 1000.
    {"JqmLargeBlocks20Bad", "QD71", "large64", "badBlocks = 10-29", "Code:0x48 ", Sectors(1000, 1, 1, 256)},
    {"JqmSmallPages191Bad", "QD71", "small32", "badBlocks = 10-200", "Code:0x48 ", Sectors(827, 8, 1, 32)},
    {"Jqm4KPages191Bad", "QD72", "large4k", "badBlocks = 10-200", "Code:0x48 ", Sectors(827, 1, 1, 512)},
    {"Jqm10BadWithinTheReserve", "QD71", "large64", "badBlocks = 10-19", "OK", Sectors(1000, 1, 1, 256)},
    // Chip code 0x10 on flash 0x0E: the table scan's 1016, offered as 1000.
    {"Qd10Flash0E", "QD00", "special0e", "", "OK", Sectors(1000, 1, 1, 256)},
    // Rule 0 of the table scan: 508 - (260 + 2) a zone, tested inside the disk.
    {"Qd421SmallPages2Chips260Bad", "QD01", "smallpage60", "chipCount = 2\nbadBlocks = 10-269", "Code:0x48 ",
     Sectors(246, 16, 2, 32)},
    {"Qd421SmallPages2Chips250BadInZone3", "QD02", "smallpage60", "chipCount = 2\nbadBlocks = 1546-1795",
     "Code:0x48 ", Sectors(258, 16, 2, 32)},
    {"Qd421SmallPages4Chips130Bad", "QD01", "smallpage60", "chipCount = 4\nbadBlocks = 10-139", "Code:0x48 ",
     Sectors(376, 16, 4, 32)},
    // QD426 small pages: 1020 - 20 a zone, which a zone with 17 or 20 bad
    // blocks still holds (1024 less the 4 the controller and the info block
    // take).
    {"Qd426SmallPages17Bad", "Vtq2", "small32", "badBlocks = 10-26", "OK", Sectors(1000, 8, 1, 32)},
    {"Qd426SmallPages20Bad", "Vtq2", "small32", "badBlocks = 10-29", "OK", Sectors(1000, 8, 1, 32)},
    {"Qd426SmallPages20BadInZone5", "Vtq2", "small32", "badBlocks = 5130-5151", "OK", Sectors(1000, 8, 1, 32)},
    // One more bad block than zone 0 can spare: refused for its tables.
    {"Qd426SmallPages21Bad", "Vtq2", "small32", "badBlocks = 10-30", "Code:0x58 ", 0},
    // Multi-plane flash keeps its bad blocks in the planes' reserve.
    {"Qd10MultiPlane20Bad", "QD00", "plane72", "badBlocks = 10-29", "OK", Sectors(125, 64, 1, 64)},
    {"Qd10MultiPlane4K20Bad", "QD00", "plane74", "badBlocks = 10-29", "OK", Sectors(125, 64, 1, 64)},
};

void PrintTo(const VerdictCase& c, std::ostream* out) { *out << c.name; }

std::string Rig(const std::string& backing, const VerdictCase& c, const std::string& fault) {
  return "[rig]\nbacking = " + backing + "\n[port 0]\ncontroller = " + c.controller + "\npreset = " + c.preset +
         "\n" + c.more + "\n" + fault;
}

class SameVerdict : public testing::TestWithParam<VerdictCase> {};

TEST_P(SameVerdict, EveryStartGivesTheRowAndCapacityOfTheFlash) {
  const VerdictCase& c = GetParam();
  ProductionRun run;
  EmulatorFixture emu;
  ASSERT_TRUE(emu.ok()) << emu.error();
  TempFolder backing;
  for (int start = 1; start <= 2; ++start) {
    SCOPED_TRACE("Start " + std::to_string(start));
    const std::vector<std::string> rows = run.Start(emu, Rig(backing.path(), c, ""));
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0], c.row);
    if (c.capacity) {
      EXPECT_EQ(emu.Info(0).capacity, c.capacity);
    }
    EXPECT_EQ(emu.Info(0).commandsPastEnd, 0u) << "commands addressed sectors past the capacity";
  }
}

INSTANTIATE_TEST_SUITE_P(Disks, SameVerdict, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<VerdictCase>& info) { return std::string(info.param.name); });

// A JQM-UFD disk with bad blocks pulled at any moment of its flow's scan,
// info-block and stress steps keeps its code at the next whole Start.
TEST(SameVerdictAfterAPull, AJqmDiskWithBadBlocksKeepsItsCode) {
  const VerdictCase& c = kCases[0];
  ProductionRun run;
  EmulatorFixture emu;
  ASSERT_TRUE(emu.ok()) << emu.error();
  for (int after : {42, 48, 54, 60, 66, 72, 77}) {
    SCOPED_TRACE("pulled after " + std::to_string(after) + " commands");
    TempFolder backing;
    run.Start(emu, Rig(backing.path(), c, "fault = unplugAfter commands=" + std::to_string(after)));
    EXPECT_EQ(emu.Info(0).plugged, 0) << "not pulled";
    const std::vector<std::string> rows = run.Start(emu, Rig(backing.path(), c, ""));
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0], c.row);
    EXPECT_EQ(emu.Info(0).capacity, c.capacity);
  }
}

}  // namespace
}  // namespace trevik::test
