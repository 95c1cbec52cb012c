// The info-page builders without a device: check bytes, serial modes,
// current, cycle, the multi-plane table mode, zone tables and area bounds.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "devlink/commands/byte_order.h"
#include "devlink/device_record.h"
#include "devlink/info_block/usb_info_block.h"
#include "devlink/info_block/usb_page4_info.h"
#include "engine/info/info_page_builder.h"
#include "engine/info/info_page_fields.h"
#include "engine/info/page4_writer.h"
#include "engine/info/parse_hex_word.h"
#include "params/device_param_record.h"

namespace trevik {
namespace {

struct Disk {
  DeviceRecord record;
  DeviceParamRecord params{};
  std::vector<uint8_t> page = std::vector<uint8_t>(4096, 0);

  // Defaults give flash type 0x53 and flags 0x08 unless a case passes others. One chip with one
  // zone of 1000 usable blocks and 2048-byte pages keeps every area bound and zone table inside
  // the limits the builders check.
  explicit Disk(uint8_t chip, uint16_t flashType = 0x53, uint8_t flags = 0x08) {
    record.chipCode = chip;
    record.flashType = flashType;
    record.flashFlags = flags;
    record.pageSize = 2048;
    record.blockStride = 256;
    record.zonesPerChip = 1;
    record.chipCount = 1;
    record.usableBlocksPerZone = 1000;
    // The identity fields are fixed-width and unterminated, so memcpy copies exact counts. VID and
    // PID are four hex characters: "1F2A" gives 0x1F2A and lowercase "beef" gives 0xBEEF, as the
    // identity test expects.
    std::memcpy(params.VID, "1F2A", 4);
    std::memcpy(params.PID, "beef", 4);
    std::memcpy(params.VendorName, "Trevik  ", 8);
    std::memcpy(params.ProductName, "Factory Disk    ", 16);
    std::memcpy(params.Revision, "2.10", 4);
  }
  // Picks the builder that matches FlowFamilyOf(chipCode) and returns its result, so a refused
  // layout shows up as false. The fixed seed 12345 makes random serials repeatable, which the
  // random-serial test relies on.
  bool Build() {
    InfoBuildInputs inputs;
    inputs.randomSeed = 12345;
    switch (FlowFamilyOf(record.chipCode)) {
      // Only the 427 builder is handed a page refilled with 0xFF; the other builders start from
      // the zeroed page.
      case FAMILY_427: std::fill(page.begin(), page.end(), 0xFF); return BuildUpdateInfoPage427(record, params, inputs, page.data());
      case FAMILY_JQMUFD: return BuildUpdateInfoPageJQMUFD(record, params, inputs, page.data());
      default: return BuildUpdateInfoPage(record, params, inputs, page.data());
    }
  }
  // A view into `page` itself, so edits to page bytes after Build show through it.
  const USBInfoBlock& block() const { return InfoBlockOf(page.data()); }
  // Keeps all 14 characters, embedded NULs included, so a cleared descriptor compares as 14 NULs
  // rather than an empty string.
  std::string Serial() const {
    char s[14];
    ReadSerialCharacters(page.data(), s);
    return std::string(s, 14);
  }
};

// Digits are read case-insensitively until a blank or the end, and only the first four count. "1F
// 23" stops at the blank and gives 0x1F, "12345" gives 0x1234, and the empty string gives 0.
TEST(ParseHexWordTest, TakesDigitsUntilABlank) {
  struct Case { const char* text; uint16_t value; };
  for (Case c : {Case{"1F", 0x1F}, {"1f", 0x1F}, {"1F 23", 0x1F}, {"FFFF", 0xFFFF}, {"", 0}, {"0B3E", 0x0B3E},
                 {"12345", 0x1234}})
    EXPECT_EQ(ParseHexWord(c.text), c.value) << c.text;
}

// A built page must pass both the form check and the sum check. The 24 bytes at vendorId are the
// 8-character vendor followed by the 16-character product.
TEST(InfoPageBuilderTest, BuiltPageCarriesItsCheckBytesAndIdentity) {
  Disk disk(0x12);
  ASSERT_TRUE(disk.Build());
  const InfoBlockCheck check = CheckInfoBlock(disk.page.data());
  EXPECT_TRUE(check.WellFormed());
  EXPECT_TRUE(check.sumMatches);
  EXPECT_EQ(InfoVid(disk.page.data()), 0x1F2A);
  EXPECT_EQ(InfoPid(disk.page.data()), 0xBEEF);
  EXPECT_EQ(std::string(disk.block().vendorId, 24), "Trevik  Factory Disk    ");
  // Raising byte 63 by one moves one half's sum off zero, so halvesSumToZero must fail; uint8_t
  // arithmetic wraps at 0xFF.
  disk.page[63] += 1;
  EXPECT_FALSE(CheckInfoBlock(disk.page.data()).halvesSumToZero);
}

struct SerialCase {
  const char* name;
  char letterA, letterB;
  const char* serial;  // 14 characters, NUL-padded
  const char* mask;    // SNMask
  const char* expected;
};
// A failing case names itself in the log by its name.
void PrintTo(const SerialCase& c, std::ostream* out) { *out << c.name; }

class SerialModeTest : public ::testing::TestWithParam<SerialCase> {};

// Copies at most 14 characters, so a shorter serial leaves the rest of the record's serial as
// DeviceRecord left it.
TEST_P(SerialModeTest, PutsTheDescriptorCharacters) {
  const SerialCase& c = GetParam();
  Disk disk(0x12);
  disk.record.serialModeA = uint8_t(c.letterA);
  disk.record.serialModeB = uint8_t(c.letterB);
  std::memcpy(disk.record.serialNumber, c.serial, std::min<size_t>(14, std::strlen(c.serial)));
  // SNMask is written only when a case gives one; otherwise it stays zero from params{}.
  if (c.mask) std::memcpy(disk.params.SNMask, c.mask, 14);
  ASSERT_TRUE(disk.Build());
  EXPECT_EQ(disk.Serial(), std::string(c.expected, 14));
  EXPECT_TRUE(CheckInfoBlock(disk.page.data()).WellFormed());
}

// With both letters 0, only hex digits are taken and anything else becomes '0', so "12G4zz…" turns
// into "120400…". 'A' with 'E' keeps the characters as given, but an all-invalid or short serial
// falls back to '0'. 'I' keeps the mask's letters at non-'#' positions and takes serial digits at
// the '#' ones.
INSTANTIATE_TEST_SUITE_P(
    Modes, SerialModeTest,
    ::testing::Values(
        SerialCase{"HexDigits", 0, 0, "0123456789abCD", nullptr, "0123456789abCD"},
        SerialCase{"BlanksKeepTemplate", 0, 0, "              ", nullptr, "00000000000000"},
        SerialCase{"InvalidKeepsTemplate", 0, 0, "12G4zz78901234", nullptr, "12040078901234"},
        SerialCase{"AsGiven", 'A', 'E', "12G4zz78901234", nullptr, "12G4zz78901234"},
        SerialCase{"AsGivenAllInvalid", 'A', 'E', "GGGGGGGGGGGGGG", nullptr, "00000000000000"},
        SerialCase{"AsGivenShortKeepsTemplate", 'A', 'E', "1234", nullptr, "12340000000000"},
        SerialCase{"Masked", 0, 'I', "00000000000123", "AB############", "AB000000000123"}),
    [](const auto& info) { return std::string(info.param.name); });

// 'A' with 'F' leaves the first 28 page bytes zero, and the block must still be well-formed
// without a serial.
TEST(SerialModeTest, NoSerialClearsTheDescriptor) {
  Disk disk(0x12);
  disk.record.serialModeA = 'A';
  disk.record.serialModeB = 'F';
  ASSERT_TRUE(disk.Build());
  EXPECT_EQ(std::vector<uint8_t>(disk.page.begin(), disk.page.begin() + 28), std::vector<uint8_t>(28, 0));
  EXPECT_TRUE(CheckInfoBlock(disk.page.data()).WellFormed());
}

// 'C' with 'H' replaces the record's serial with RandomSerialDigits(seed, port) and puts the same
// 14 characters in the descriptor. They are lowercase hex only. Seed 12345 with port 3 must repeat
// exactly, and port 4 must draw different digits.
TEST(SerialModeTest, RandomSerialReplacesTheRecordsSerial) {
  Disk disk(0x12);
  disk.record.serialModeA = 'C';
  disk.record.serialModeB = 'H';
  disk.record.portIndex = 3;
  ASSERT_TRUE(disk.Build());
  const std::string serial(disk.record.serialNumber, 14);
  EXPECT_EQ(disk.Serial(), serial);
  EXPECT_EQ(serial.find_first_not_of("0123456789abcdef"), std::string::npos) << serial;
  char again[14];
  RandomSerialDigits(12345, 3, again);
  EXPECT_EQ(std::string(again, 14), serial);
  RandomSerialDigits(12345, 4, again);
  EXPECT_NE(std::string(again, 14), serial) << "another port draws other digits";
}

// The byte is half the milliamps: 500 gives 250, 80 gives 40 and 510 gives 255. 1 to 79 gives
// 0x28, which is the same as 80. 511 and above gives 0xFF, and 0 gives 0x31.
TEST(InfoPageBuilderTest, PowerConsumptionClamps) {
  struct Case { int32_t mA; uint8_t byte; };
  for (Case c : {Case{500, 250}, {0, 0x31}, {40, 0x28}, {1, 0x28}, {79, 0x28}, {80, 40}, {510, 255}, {511, 0xFF},
                 {600, 0xFF}}) {
    Disk disk(0x12);
    disk.params.PowerConsumption = c.mA;
    ASSERT_TRUE(disk.Build());
    EXPECT_EQ(disk.block().maxCurrent, c.byte) << c.mA;
  }
}

// For chip 0x12, type 0x53 and 2048-byte pages, '1' to '4' step through 0x00, 0x44, 0x88 and 0xCC,
// '7' gives 0x88 and '/' gives 0xFF. The default ('0' or NUL) varies with chip, flash type and
// page size, e.g. 0x44 at 2048 bytes but 0x88 at 512 bytes.
TEST(InfoPageBuilderTest, CycleCodeByFamilyAndFlash) {
  struct Case { uint8_t chip; uint16_t type; uint32_t pageSize; char cycle; uint8_t code; };
  const Case cases[] = {
      {0x12, 0x53, 2048, '1', 0x00}, {0x12, 0x53, 2048, '2', 0x44}, {0x12, 0x53, 2048, '3', 0x88},
      {0x12, 0x53, 2048, '4', 0xCC}, {0x12, 0x53, 2048, '7', 0x88}, {0x12, 0x53, 2048, '/', 0xFF},
      {0x12, 0x53, 2048, '0', 0x44}, {0x12, 0x53, 512, 0, 0x88},    {0x12, 0x35, 2048, '0', 0x88},
      {0x12, 0x3E, 512, '0', 0x44},  {0x81, 0x0E, 2048, '0', 0x40}, {0x81, 0x53, 2048, '0', 0x00},
      {0x20, 0x53, 512, '0', 0x44},  {0x20, 0x5E, 512, '0', 0x00},  {0x20, 0x53, 2048, '5', 0xFF},
      {0x70, 0x35, 2048, '0', 0x88}, {0x70, 0x53, 2048, '0', 0x44}, {0x70, 0x53, 2048, '5', 0x88},
  };
  for (const Case& c : cases) {
    Disk disk(c.chip, c.type);
    disk.record.pageSize = c.pageSize;
    disk.params.Cycle = c.cycle;
    ASSERT_TRUE(disk.Build());
    EXPECT_EQ(disk.block().cycleCode, c.code) << std::hex << int(c.chip) << " " << c.type << " " << c.cycle;
  }
}

// The worst plane's bad-block count moves the mode across a threshold. For type 0x74, 199 gives
// 0xCD and 200 gives 0xED; for type 0x76, 439 gives 0xED and 440 gives 0xFD. PSCOption,
// ReneasePerformance and WriteDisturb move other bits.
TEST(InfoPageBuilderTest, PlaneTableModeAndVoltage) {
  struct Case { uint8_t chip; uint16_t type; bool second; uint32_t worst; char psc, rp, disturb; uint8_t mode, volt; };
  const Case cases[] = {
      {0x11, 0x74, false, 0, '1', '0', '0', 0xFD, 0x66}, {0x11, 0x76, true, 0, '0', '0', '0', 0xFD, 0x66},
      {0x11, 0x72, true, 0, '0', '0', '0', 0xFD, 0x44},  {0x1B, 0x72, true, 0, '0', '0', '0', 0xED, 0x44},
      {0x1B, 0x73, false, 0, '0', '0', '0', 0xFD, 0x44}, {0x1B, 0x74, true, 0, '1', '0', '0', 0xED, 0x66},
      {0x1B, 0x74, true, 199, '0', '0', '0', 0xCD, 0x44}, {0x1B, 0x74, true, 200, '0', '0', '0', 0xED, 0x44},
      {0x1B, 0x75, true, 0, '0', '0', '0', 0x00, 0x44},  {0x1B, 0x76, true, 439, '0', '0', '0', 0xED, 0x66},
      {0x1B, 0x76, true, 440, '0', '0', '0', 0xFD, 0x66}, {0x1B, 0x76, false, 0, '0', '0', '0', 0xFD, 0x44},
      {0x1B, 0x72, false, 0, '0', '1', '0', 0xED, 0x44}, {0x1B, 0x74, true, 0, '0', '2', '0', 0xFD, 0x44},
      {0x1B, 0x76, false, 0, '0', '1', '0', 0xED, 0x66}, {0x1B, 0x72, true, 0, '0', '0', '1', 0xEF, 0x44},
  };
  for (const Case& c : cases) {
    Disk disk(c.chip, c.type);
    disk.record.secondSignatureOnly = c.second;
    disk.record.worstPlaneBadCount = c.worst;
    // Usable blocks and reserve land in the two words of usableBlocksPerZone, so 120 and 8 are
    // read back separately.
    disk.record.usableBlocksPerZone = 120;
    disk.record.reserveCount = 8;
    // VoltageCtrl is '1' in every case, so the voltage byte depends only on chip, type and PSC
    // (0x66 or 0x44).
    disk.params.VoltageCtrl = '1';
    disk.params.PSCOption = c.psc;
    disk.params.ReneasePerformance = c.rp;
    disk.params.WriteDisturb = c.disturb;
    ASSERT_TRUE(disk.Build());
    const auto& b = disk.block();
    EXPECT_EQ(b.tableMode, c.mode) << std::hex << int(c.chip) << " " << c.type << " W " << std::dec << c.worst;
    EXPECT_EQ(b.voltage, c.volt) << std::hex << int(c.chip) << " " << c.type;
    EXPECT_EQ(b.usableBlocksPerZone[0], 120);
    EXPECT_EQ(b.usableBlocksPerZone[1], 8);
    EXPECT_EQ(b.planeFlag, 0x40);
    EXPECT_EQ(LoadLE16(b.planeConstant), 0x0100);
  }
}

// Two chips by two zones fit, and the table mode reads 0xFE. Chip 1, zone 1 (1003) is read at
// index 8 + 1, so each chip's row takes eight entries in the big-endian table.
TEST(InfoPageBuilderTest, ZoneTablesAboveTheirRowsAreRefused) {
  Disk disk(0x12);
  disk.record.usableBlocksPerZone = 1016;
  disk.record.chipCount = 2;
  disk.record.zonesPerChip = 2;
  disk.record.zoneTable[0][0] = 1000, disk.record.zoneTable[0][1] = 1001;
  disk.record.zoneTable[1][0] = 1002, disk.record.zoneTable[1][1] = 1003;
  ASSERT_TRUE(disk.Build());
  EXPECT_EQ(disk.block().tableMode, 0xFE);
  EXPECT_EQ(LoadBE16(disk.block().zoneTable1BE[8 + 1]), 1003);

  // Five chips, nine zones per chip and 255 by 255 all exceed the table's rows, so each build must
  // return false.
  for (auto [chips, zones] : {std::pair{5, 1}, {1, 9}, {255, 255}}) {
    Disk big(0x12);
    big.record.usableBlocksPerZone = 1016;
    big.record.chipCount = uint8_t(chips);
    big.record.zonesPerChip = uint8_t(zones);
    EXPECT_FALSE(big.Build()) << chips << " x " << zones;
  }
}

// Half-size zones (two zones of 500 usable) take both flash-timing bytes from chip, type, flags,
// the timing register and HynixOption. Register 3 gives 0xFF for both bytes.
TEST(InfoPageBuilderTest, HalfSizeZonesChooseTheFlashTiming) {
  struct Case { uint8_t chip; uint16_t type; uint8_t flags; uint8_t reg; char hynix; uint8_t t0, t1; };
  const Case cases[] = {
      {0x12, 0x53, 0x48, 0, '0', 1, 6},    {0x12, 0x53, 0x48, 2, '0', 2, 15},  {0x12, 0x53, 0x48, 3, '0', 0xFF, 0xFF},
      {0x12, 0x15, 0x58, 0, '0', 2, 11},   {0x12, 0x15, 0x78, 0, '0', 1, 2},   {0x16, 0x27, 0x58, 0, '0', 2, 5},
      {0x14, 0x27, 0x58, 0, '0', 1, 6},    {0x12, 0x35, 0x44, 0, '0', 1, 2},   {0x12, 0x35, 0x54, 0, '0', 4, 3},
      {0x12, 0x53, 0x48, 0, '1', 1, 0x16}, {0x12, 0x53, 0x48, 0, '3', 1, 0x12}, {0x70, 0x27, 0x58, 0, '0', 2, 5},
      {0x70, 0x55, 0x58, 0, '0', 2, 3},    {0x70, 0x55, 0x78, 0, '0', 1, 2},
  };
  for (const Case& c : cases) {
    Disk disk(c.chip, c.type, c.flags);
    disk.record.zonesPerChip = 2;
    disk.record.usableBlocksPerZone = 500;
    disk.record.zoneTable[0][0] = 490, disk.record.zoneTable[0][1] = 495;
    // Build() would use its own InfoBuildInputs with no register value, so the builders are called
    // directly with timingRegister set.
    InfoBuildInputs inputs;
    inputs.timingRegister = c.reg;
    disk.params.HynixOption = c.hynix;
    // Every case must be a record whose update reads the timing register; otherwise `reg` would
    // have no effect on the result.
    ASSERT_TRUE(UpdateReadsTimingRegister(disk.record));
    ASSERT_TRUE(FlowFamilyOf(c.chip) == FAMILY_JQMUFD
                    ? BuildUpdateInfoPageJQMUFD(disk.record, disk.params, inputs, disk.page.data())
                    : BuildUpdateInfoPage(disk.record, disk.params, inputs, disk.page.data()));
    EXPECT_EQ(disk.block().flashTiming[0], c.t0) << std::hex << int(c.chip) << " " << c.type << " " << int(c.flags);
    EXPECT_EQ(disk.block().flashTiming[1], c.t1) << std::hex << int(c.chip) << " " << c.type << " " << int(c.flags);
    EXPECT_EQ(disk.block().tableMode, 0xFE);
  }
}

// Bounds go in as little-endian words, 0xFFFF included. The password and hint are copied byte for
// byte into the block.
TEST(InfoPageBuilderTest, SecurityAreaWithTheRestOfTheDisk) {
  Disk disk(0x12);
  disk.params.Pub1Option = '1';
  disk.params.SecOption = '1';
  std::memcpy(disk.params.Password, "pw12", 4);
  std::memcpy(disk.params.Hint, "the usual one", 13);
  disk.record.partitionBound1 = 0xFFFF;
  disk.record.partitionBound2 = 300;
  ASSERT_TRUE(disk.Build());
  const auto& b = disk.block();
  EXPECT_EQ(LoadLE16(b.areaBound1), 0xFFFF);
  EXPECT_EQ(LoadLE16(b.areaBound2), 300);
  EXPECT_EQ(std::string(b.password, 4), "pw12");
  EXPECT_EQ(std::string(b.hint, 13), "the usual one");
}

// Each layout places an area past the 1000 blocks or leaves no room after it. Every one must be
// refused on each of four chip codes, not just one family.
TEST(InfoPageBuilderTest, AreasThatDoNotFitAreRefused) {
  struct Case { const char* name; char pub1, sec, pub2; uint16_t b1, b2; };
  // T = 1 chip x 1 zone x 1000 blocks.
  for (Case c : {Case{"B1BeyondT", '1', '0', '0', 1001, 0}, {"SecurityToTheEnd", '0', '1', '0', 100, 0xFFFF},
                 {"SecurityBeyondT", '1', '1', '0', 100, 1000}, {"Pub2AfterAllOfIt", '1', '0', '1', 1000, 0}}) {
    for (uint8_t chip : {0x12, 0x20, 0x70, 0x81}) {
      Disk disk(chip);
      disk.params.Pub1Option = c.pub1;
      disk.params.SecOption = c.sec;
      disk.params.Pub2Option = c.pub2;
      disk.record.partitionBound1 = c.b1;
      disk.record.partitionBound2 = c.b2;
      EXPECT_FALSE(disk.Build()) << c.name << " chip " << std::hex << int(chip);
    }
  }
}

// Chip 0x21 goes through the 427 builder. areaBound2 takes b2 when it is set (700). Otherwise it
// takes b3 when b3 equals b1 (500), is 0 when b3 is 0, and is 0xFFFF when b1 is 0xFFFF or b3
// differs from b1 (600).
TEST(InfoPageBuilderTest, Hub427SecondBoundWithoutSecurityArea) {
  struct Case { uint16_t b1, b2, b3, bytes40; };
  for (Case c : {Case{0xFFFF, 0, 0, 0xFFFF}, {500, 0, 0, 0}, {500, 0, 500, 500}, {500, 0, 600, 0xFFFF},
                 {500, 700, 0, 700}}) {
    Disk disk(0x21);
    disk.record.partitionBound1 = c.b1;
    disk.record.partitionBound2 = c.b2;
    disk.record.partitionBound3 = c.b3;
    ASSERT_TRUE(disk.Build());
    EXPECT_EQ(LoadLE16(disk.block().areaBound2), c.bytes40) << c.b1 << " " << c.b2 << " " << c.b3;
    EXPECT_EQ(LoadLE16(disk.block().areaBound3), c.b3);
    EXPECT_EQ(disk.block().controllerOptions[3], 0x60);
  }
}

// Pub1 is on with bound 200 in each case. The read-only and autorun bytes follow chip and options;
// chip 0x81 gives 0xFF for both.
TEST(InfoPageBuilderTest, ReadOnlyAndAutorunBytes) {
  struct Case { uint8_t chip; char autorun, pub2, lun1ro, lun0auto, allRo; uint8_t ro, mode; };
  const Case cases[] = {
      {0x12, '1', '0', '0', '0', '0', 0, 1},    {0x12, '0', '1', '1', '0', '0', 1, 0},
      {0x12, '0', '0', '1', '0', '0', 0, 0},    {0x81, '1', '0', '0', '0', '0', 0xFF, 0xFF},
      {0x21, '1', '0', '0', '1', '0', 0, 3},    {0x21, '1', '0', '0', '0', '1', 2, 1},
      {0x21, '0', '1', '1', '0', '1', 3, 0},
  };
  for (const Case& c : cases) {
    Disk disk(c.chip);
    disk.params.Pub1Option = '1';
    disk.params.AutorunOption = c.autorun;
    disk.params.Pub2Option = c.pub2;
    disk.params.LUN1ReadOnly = c.lun1ro;
    disk.params.LUN0Autorun = c.lun0auto;
    disk.params.AllDiskReadOnly = c.allRo;
    disk.record.partitionBound1 = 200;
    ASSERT_TRUE(disk.Build());
    EXPECT_EQ(disk.block().readOnlyFlags, c.ro) << std::hex << int(c.chip) << " " << c.autorun << c.pub2;
    EXPECT_EQ(disk.block().autorunMode, c.mode) << std::hex << int(c.chip) << " " << c.autorun << c.pub2;
  }
}

// The initial block offers the logical blocks the flash reports for a zone
// (what a disk without a block is identified with), at most 1000.
TEST(InfoPageBuilderTest, InitialBlockOfEachFamily) {
  struct Case {
    uint8_t chip;
    uint16_t flashType;
    uint8_t flags;
    uint32_t pageSize;
    uint8_t option50, cycle;
    uint16_t logical, usable;
  };
  // Logical counts pass through as the usable count, except 0x21's 1024, which is capped to 1000.
  for (Case c : {Case{0x12, 0x53, 0x08, 2048, 0x20, 0x44, 1000, 1000}, {0x15, 0x53, 0x48, 2048, 0x60, 0x44, 500, 500},
                 {0x81, 0x53, 0x08, 2048, 0x20, 0x00, 1000, 1000}, {0x20, 0x53, 0x48, 512, 0x20, 0x88, 500, 500},
                 {0x70, 0x53, 0x48, 2048, 0x20, 0x44, 500, 500},   {0x71, 0x61, 0x04, 512, 0x20, 0x88, 500, 500},
                 {0x71, 0x72, 0x08, 2048, 0x20, 0x44, 125, 125},   {0x12, 0x53, 0x08, 2048, 0x20, 0x44, 990, 990},
                 {0x21, 0x53, 0x08, 2048, 0x20, 0x44, 1024, 1000}}) {
    Disk disk(c.chip, c.flashType, c.flags);
    disk.record.pageSize = c.pageSize;
    disk.record.logicalBlocksPerZone = c.logical;
    // The initial page ignores the current and voltage options: maxCurrent is 0x31 and voltage
    // 0x44 in every case.
    BuildInitialInfoPage(disk.record, disk.params, disk.page.data());
    const auto& b = disk.block();
    EXPECT_EQ(b.controllerOptions[3], c.option50) << std::hex << int(c.chip);
    EXPECT_EQ(b.cycleCode, c.cycle) << std::hex << int(c.chip);
    EXPECT_EQ(InfoUsableBlocks(disk.page.data()), c.usable) << std::hex << int(c.chip);
    EXPECT_EQ(b.maxCurrent, 0x31);
    EXPECT_EQ(b.voltage, 0x44);
    EXPECT_TRUE(CheckInfoBlock(disk.page.data()).sumMatches);
    EXPECT_TRUE(CheckInfoBlock(disk.page.data()).WellFormed());
  }
}

// With HubEnable '2', byte 130 keeps its seeded 0x77. With '0', hubOff becomes 0xFF. The sensor
// byte follows FingerPrintEnable. Byte 137 and the first hub constant are fixed.
TEST(Page4PatchTest, HubOptionsAndClock) {
  struct Case { char hub, port, clock, sensor; uint8_t options, clockByte, off, sensorByte; };
  for (Case c : {Case{'1', '2', '3', '1', 0x34, 0x69, 0x00, 1}, {'0', '1', '0', '0', 0x0E, 0x09, 0xFF, 0},
                 {'1', '0', '0', '1', 0x2C, 0x09, 0x00, 1}, {'2', '1', '1', '1', 0x77, 0x29, 0x00, 1}}) {
    DeviceParamRecord params{};
    params.HubEnable = c.hub;
    params.ExtPortEnable = c.port;
    params.ExtPortClock = c.clock;
    params.FingerPrintEnable = c.sensor;
    std::vector<uint8_t> page(256, 0);
    page[130] = 0x77;  // kept by a HubEnable other than '0' and '1'
    page[136] = 0x01;
    PatchHubOptions(params, page.data());
    const USBPage4Info& info = Page4Of(page.data());
    EXPECT_EQ(info.hubOptions, c.options) << c.hub << c.port << c.clock;
    EXPECT_EQ(info.portClock, c.clockByte) << c.hub << c.port << c.clock;
    EXPECT_EQ(info.hubOff, c.off);
    EXPECT_EQ(info.sensor, c.sensorByte);
    EXPECT_EQ(info.hubConstants[0], 0x91);
    EXPECT_EQ(info.constant137, '1');
  }
}

}  // namespace
}  // namespace trevik
