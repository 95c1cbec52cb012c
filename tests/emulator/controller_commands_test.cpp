// The controller's commands: identity from the info block, range scans,
// L2P tables, registers, status indicator, restore, status bytes, sensor.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "tests/emulator/emulator_test_util.h"
#include "tests/support/emulator_fixture.h"

namespace trevik::test {
namespace {

constexpr const char* kRig = R"(
[port 0]
controller = QD01
preset = large64
badBlocks = 5, 700

[port 1]
controller = QD71
preset = plane72

[port 2]
controller = Vtq1
preset = large64

[port 3]
controller = QD12
preset = large64x2

[port 4]
controller = QD21
preset = large64
clearArea = 4096 2048
status = 0x60:0x12
register = 2:0xD1=2
)";

constexpr uint32_t kStride = 256, kPage = 2048;

// A well-formed info block: vid/pid, INQUIRY texts, usable blocks per zone.
std::vector<uint8_t> InfoBlock(uint16_t vid, uint16_t pid, uint16_t usable, uint8_t tableMode = 0) {
  std::vector<uint8_t> b(kPage, 0);
  b[30] = static_cast<uint8_t>(usable), b[31] = static_cast<uint8_t>(usable >> 8);
  b[34] = static_cast<uint8_t>(vid), b[35] = static_cast<uint8_t>(vid >> 8);
  b[36] = static_cast<uint8_t>(pid), b[37] = static_cast<uint8_t>(pid >> 8);
  std::memcpy(&b[57], "mark", 4);
  b[62] = tableMode;
  const uint8_t head[8] = {0x00, 0x80, 0x02, 0x02, 0x1F, 0, 0, 0};
  std::memcpy(&b[64], head, 8);
  std::memcpy(&b[72], "NewMaker", 8);
  std::memcpy(&b[80], "Configured Disk ", 16);
  std::memcpy(&b[96], "9.99", 4);
  std::memcpy(&b[121], "mark", 4);
  return b;
}

void Seal(std::vector<uint8_t>& b) {
  uint8_t s1 = 0, s2 = 0;
  for (int i = 0; i < 63; ++i) s1 = static_cast<uint8_t>(s1 + b[i]);
  b[63] = static_cast<uint8_t>(-s1);
  for (int i = 64; i < 127; ++i) s2 = static_cast<uint8_t>(s2 + b[i]);
  b[127] = static_cast<uint8_t>(-s2);
  uint16_t total = 0;
  for (int i = 0; i < 128; ++i) total = static_cast<uint16_t>(total + b[i]);
  b[128] = static_cast<uint8_t>(total >> 8), b[129] = static_cast<uint8_t>(total);
}

bool Reload(PortCommands& port) { return port.Send({0xFD, 0x07, 0, 0, 0, 0, 0, 0, 0, 0}); }

TEST(EmulatorController, ReloadReadsTheInfoBlock) {
  EmulatorFixture emu(kRig);
  ASSERT_TRUE(emu.ok()) << emu.error();
  PortCommands port(0);
  std::vector<uint8_t> block = InfoBlock(0x1234, 0x5678, 900);
  Seal(block);
  ASSERT_TRUE(port.WritePages(kStride, 1, block.data(), kPage));  // copy 1
  EXPECT_EQ(emu.Info(0).capacity, 256000u);                         // not before the reload
  ASSERT_TRUE(Reload(port));
  DevLnkEmuDiskInfo info = emu.Info(0);
  EXPECT_EQ(info.infoCopy, 1);
  EXPECT_EQ(info.vid, 0x1234);
  EXPECT_EQ(info.pid, 0x5678);
  EXPECT_EQ(info.capacity, 900u * kStride);
  auto inquiry = port.Read({0x12, 0, 0, 0, 0x50, 0}, 80);
  EXPECT_EQ(std::string(inquiry.begin() + 8, inquiry.begin() + 36), "NewMakerConfigured Disk 9.99");
  EXPECT_EQ(std::string(inquiry.begin() + 36, inquiry.begin() + 40), "QD01");
}

TEST(EmulatorController, MalformedCopiesAreIgnored) {
  EmulatorFixture emu(kRig);
  ASSERT_TRUE(emu.ok()) << emu.error();
  PortCommands port(0);
  std::vector<uint8_t> block = InfoBlock(0x1234, 0x5678, 900);
  Seal(block);
  block[63] ^= 1;  // check byte 1 off by one
  ASSERT_TRUE(port.WritePages(0, 1, block.data(), kPage));
  ASSERT_TRUE(Reload(port));
  EXPECT_EQ(emu.Info(0).infoCopy, -1);
  EXPECT_EQ(emu.Info(0).vid, 0x0B3E);
  EXPECT_EQ(emu.Info(0).capacity, 256000u);
}

TEST(EmulatorController, ZoneTablesGiveTheCapacity) {
  EmulatorFixture emu(kRig);
  ASSERT_TRUE(emu.ok()) << emu.error();
  PortCommands port(3);  // two chips, one zone each
  std::vector<uint8_t> block = InfoBlock(1, 2, 1016, 0xFE);
  block[192] = 0x03, block[193] = 0xE0;            // chip 0 zone 0: 992
  block[192 + 16] = 0x03, block[192 + 17] = 0xE2;  // chip 1 zone 0: 994
  Seal(block);
  // QD12 (0x1C) takes only copies written with the spare tag.
  ASSERT_TRUE(port.WritePages(0, 1, block.data(), kPage));
  ASSERT_TRUE(Reload(port));
  EXPECT_EQ(emu.Info(3).infoCopy, -1);
  ASSERT_TRUE(port.WritePages(kStride, 1, block.data(), kPage, true));
  ASSERT_TRUE(Reload(port));
  EXPECT_EQ(emu.Info(3).infoCopy, 1);
  EXPECT_EQ(emu.Info(3).capacity, (992u + 994u) * kStride);
}

TEST(EmulatorController, Qd426SkipsTheBlockSum) {
  EmulatorFixture emu(kRig);
  ASSERT_TRUE(emu.ok()) << emu.error();
  PortCommands port(2);
  std::vector<uint8_t> block = InfoBlock(0x4444, 0x5555, 1000);
  Seal(block);
  block[128] ^= 0xFF;
  ASSERT_TRUE(port.WritePages(0, 1, block.data(), kPage));
  ASSERT_TRUE(Reload(port));
  EXPECT_EQ(emu.Info(2).infoCopy, 0);
  EXPECT_EQ(emu.Info(2).vid, 0x4444);
}

TEST(EmulatorController, MultiPlaneTypesReportUsableBlocksAsLogical) {
  EmulatorFixture emu(kRig);
  ASSERT_TRUE(emu.ok()) << emu.error();
  PortCommands port(1);
  DevLnkEmuDiskInfo info = emu.Info(1);
  EXPECT_EQ(info.planes, 2);
  EXPECT_EQ(info.totalBlocks, 8192u);
  EXPECT_EQ(info.capacity, 64u * 64 * 125);
  std::vector<uint8_t> block = InfoBlock(1, 2, 0x0A7B, 0xFD);  // reserve 10, usable 123
  block.resize(2048);
  Seal(block);
  ASSERT_TRUE(port.WritePages(0, 1, block.data(), 2048));
  ASSERT_TRUE(Reload(port));
  auto config = port.Read({0xF2, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 12);
  EXPECT_EQ(config[9] * 256 + config[10], 123);
  EXPECT_EQ(emu.Info(1).capacity, 64u * 64 * 123);
}

TEST(EmulatorController, RangeCommandsReportBadBlocks) {
  EmulatorFixture emu(kRig);
  ASSERT_TRUE(emu.ok()) << emu.error();
  PortCommands port(1);  // 0x72: 2 planes, 8192 blocks, one chip
  // The first block of a range is (p / pagesPerBlock) x planes.
  bool ok = false;
  auto check = port.Read({0xFD, 0x06, 0x05, 0, 0, 0x08, 0, 64, 0, 0}, 16, &ok);  // p = 2048 -> block 64
  ASSERT_TRUE(ok);
  EXPECT_EQ(check[0], 0);
  // Mark two blocks in the range of blocks 128-191 and read the range back.
  ASSERT_TRUE(port.MarkBadBlock(130 * 64));
  ASSERT_TRUE(port.MarkBadBlock(190 * 64 + 63));
  check = port.Read({0xFD, 0x06, 0x05, 0, 0x00, 0x10, 0, 64, 0, 0}, 16);  // p = 4096 -> block 128
  uint64_t bitmap = 0;
  for (int k = 0; k < 8; ++k) bitmap |= uint64_t{check[1 + k]} << (8 * k);
  EXPECT_EQ(bitmap, (uint64_t{1} << 2) | (uint64_t{1} << 62));
  EXPECT_EQ(check[0], std::popcount(bitmap));
  // A range erase clears grown marks; a chip the disk lacks fails.
  check = port.Read({0xFD, 0x06, 0x04, 0, 0x00, 0x10, 0, 64, 0, 0}, 16);
  EXPECT_EQ(check[0], 0);
  EXPECT_EQ(port.Spare(130 * 64)[5], 0xFF);
  EXPECT_FALSE(port.Send({0xFD, 0x06, 0x05, 1, 0, 0, 0, 64, 0, 0}, true, check.data(), 16));
}

TEST(EmulatorController, L2PTableOfTheLastZoneRead) {
  EmulatorFixture emu(kRig);
  ASSERT_TRUE(emu.ok()) << emu.error();
  PortCommands port(0);  // one zone of 1024 blocks; bad 5 and 700
  std::vector<uint8_t> sector(512);
  ASSERT_TRUE(port.ReadSectors(0, 1, sector.data()));
  ASSERT_TRUE(port.MarkBadBlock(800 * kStride));
  auto table = port.Read({0x29, 0, 0, 0, 0, 0}, 4096);
  auto entry = [&](int k) { return table[2 * k] << 8 | table[2 * k + 1]; };
  EXPECT_EQ(entry(4), 4);
  EXPECT_EQ(entry(5), 0x8005);
  EXPECT_EQ(entry(700), 0x8000 | 700);
  EXPECT_EQ(entry(800), 0x8000 | 800);
  EXPECT_EQ(entry(1024 + 5), 0);  // zone 0 stands only in the first half
}

// Every zone after the first stands only in the second half of the table,
// which the half-size zone flash of the QD421 family starts at entry 512 and
// QD426 firmware always at entry 1024.
struct L2PHalf {
  const char* name;
  std::string rig;
  uint32_t zoneSectors;  // first sector of zone 1
  uint32_t later;        // entry of zone 1's first block
};

// Failures name the case, not its bytes.
void PrintTo(const L2PHalf& c, std::ostream* os) { *os << c.name; }

class L2PHalfTest : public ::testing::TestWithParam<L2PHalf> {};

TEST_P(L2PHalfTest, LaterZonesOnlyInTheSecondHalf) {
  const L2PHalf& c = GetParam();
  EmulatorFixture emu(c.rig);
  ASSERT_TRUE(emu.ok()) << emu.error();
  PortCommands port(0);
  std::vector<uint8_t> sector(512);
  ASSERT_TRUE(port.ReadSectors(c.zoneSectors, 1, sector.data()));
  auto table = port.Read({0x29, 0, 0, 0, 0, 0}, 4096);
  auto entry = [&](uint32_t k) { return table[2 * k] << 8 | table[2 * k + 1]; };
  EXPECT_EQ(entry(0), 0);
  EXPECT_EQ(entry(3), 0);
  EXPECT_EQ(entry(c.later + 3), 0x8003);  // block 3 of zone 1 is factory-bad
  for (uint32_t k = 0; k < 2048; ++k) {
    if (k < c.later || k >= c.later + 512) {
      ASSERT_EQ(entry(k), 0) << k;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, L2PHalfTest,
    ::testing::Values(
        L2PHalf{"FullZones", "[port 0]\ncontroller = QD01\npreset = large64\nzonesPerChip = 2\nblocksPerZone = 512\n"
                             "logicalBlocksPerZone = 500\nbadBlocks = 515\n", 500 * 256, 1024},
        L2PHalf{"HalfZones", "[port 0]\ncontroller = QD03\npreset = halfzone\nbadBlocks = 515\n", 500 * 256, 512},
        L2PHalf{"HalfZonesOfQd426", "[port 0]\ncontroller = Vtq2\npreset = halfzone\nbadBlocks = 515\n", 500 * 256,
                1024}),
    [](const ::testing::TestParamInfo<L2PHalf>& info) { return std::string(info.param.name); });

TEST(EmulatorController, RegistersStatusAndClearArea) {
  EmulatorFixture emu(kRig);
  ASSERT_TRUE(emu.ok()) << emu.error();
  PortCommands port(4);
  EXPECT_EQ(port.Read({0xFD, 0x00, 0x02, 0x00, 0xD1, 0, 0, 0, 0, 0}, 1)[0], 2);
  ASSERT_TRUE(port.Send({0xFD, 0x00, 0x03, 0x00, 0x22, 0x09, 0, 0, 0, 0}));  // bank 3 writes...
  EXPECT_EQ(port.Read({0xFD, 0x00, 0x02, 0x00, 0x22, 0, 0, 0, 0, 0}, 1)[0], 0x09);  // ...what bank 2 reads
  ASSERT_TRUE(port.Send({0xFD, 0x00, 0x01, 0x8A, 0x74, 0x05, 0, 0, 0, 0}));
  EXPECT_EQ(emu.Register(4, 1, 0x8A74), 5);
  EXPECT_EQ(emu.Register(4, 2, 0x8A74), 0);
  EXPECT_EQ(port.Read({0xFD, 0x09, 0x60, 0, 0, 0, 0, 0, 0, 0}, 1)[0], 0x12);
  EXPECT_EQ(port.Read({0xFD, 0x09, 0x00, 0, 0, 0, 0, 0, 0, 0}, 1)[0], 0x00);
  EXPECT_EQ(port.Read({0xFD, 0x0C, 0, 0, 0, 0}, 8), (std::vector<uint8_t>{0, 0x10, 0, 0, 0, 0x08, 0, 0}));
}

// Without a rig value the clear area is the hidden area the info block
// names: bytes 266-267 blocks just below the end of Public Area I (bytes
// 38-39, or the disk's end for 0xFFFF), on controllers that keep one.
TEST(EmulatorController, ClearAreaIsTheHiddenAreaOfTheInfoBlock) {
  struct Case { const char* controller; uint16_t bound1; uint32_t first, size; };
  const Case cases[] = {
      {"QD21", 0xFFFF, 1000 * kStride - 4 * kStride, 4 * kStride},
      {"QD06", 500, 496 * kStride, 4 * kStride},
      {"QD01", 0xFFFF, 0, 0},  // no hidden area on this controller
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.controller);
    EmulatorFixture emu(std::string("[port 0]\ncontroller = ") + c.controller + "\npreset = large64\n");
    ASSERT_TRUE(emu.ok()) << emu.error();
    PortCommands port(0);
    EXPECT_EQ(port.Read({0xFD, 0x0C, 0, 0, 0, 0}, 8), std::vector<uint8_t>(8, 0));  // no info block yet
    std::vector<uint8_t> block = InfoBlock(1, 2, 1000);
    block[38] = uint8_t(c.bound1), block[39] = uint8_t(c.bound1 >> 8);
    block[266] = 4;
    Seal(block);
    ASSERT_TRUE(emu.PokePage(0, 0, block));
    ASSERT_TRUE(Reload(port));
    std::vector<uint8_t> expected(8);
    for (int i = 0; i < 4; ++i) expected[i] = uint8_t(c.first >> (8 * i)), expected[4 + i] = uint8_t(c.size >> (8 * i));
    EXPECT_EQ(port.Read({0xFD, 0x0C, 0, 0, 0, 0}, 8), expected);
  }
}

TEST(EmulatorController, DeviceStatusIsRecordedButUnknownToQd426) {
  EmulatorFixture emu(kRig);
  ASSERT_TRUE(emu.ok()) << emu.error();
  PortCommands port(4), qd426(2);
  ASSERT_TRUE(port.Send({0xFD, 0x04, 0, 0, 0, 0, 0, 0, 0, 0}));
  ASSERT_TRUE(port.Send({0xFD, 0x01, 0, 0, 0, 0, 0, 0, 3, 0}));
  EXPECT_EQ(emu.StatusLog(4), (std::vector<std::pair<uint8_t, uint8_t>>{{4, 0}, {1, 3}}));
  EXPECT_FALSE(qd426.Send({0xFD, 0x04, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_TRUE(emu.StatusLog(2).empty());
}

TEST(EmulatorController, RestoreErasesAndCountsBadBlocks) {
  EmulatorFixture emu(kRig);
  ASSERT_TRUE(emu.ok()) << emu.error();
  PortCommands port(0);
  ASSERT_TRUE(port.MarkBadBlock(2 * kStride));
  // Zone 0 of chip 0, 8 blocks at a time: blocks 0-7 (5 is factory bad).
  EXPECT_EQ(port.Read({0xFD, 0x0A, 0x00, 0, 0, 0, 8, 0, 0, 0}, 1)[0], 1);
  EXPECT_EQ(port.Spare(2 * kStride)[5], 0xFF);
  EXPECT_EQ(port.Read({0xFD, 0x0A, 0x00, 0, 0, 2, 8, 0, 0, 0}, 1)[0], 0);  // blocks 8-15
  PortCommands planes(1);  // rows of 2 blocks: 8 rows from page 0 cover blocks 0-15
  EXPECT_EQ(planes.Read({0xFD, 0x0A, 0x04, 0, 0, 0, 0, 8, 1, 1}, 1)[0], 0);
}

TEST(EmulatorController, SensorFrames) {
  EmulatorFixture emu(std::string(kRig) + "\n[port 5]\ncontroller = QD21\n[port 6]\ncontroller = QD21\n"
                                          "fault = sensorDead\n[port 7]\ncontroller = QD01\n");
  ASSERT_TRUE(emu.ok()) << emu.error();
  auto frame = [](PortCommands& port, std::vector<uint8_t> settings) {
    EXPECT_TRUE(port.Send({0xCF, 0x20, 0, 0, settings[0], settings[1], settings[2], settings[3], settings[4], 0},
                          false, nullptr, 0));
    bool ok = false;
    auto raw = port.Read({0xCF, 0x21, 0, 0, 0, 6}, 3072, &ok);
    EXPECT_TRUE(ok);
    std::vector<uint8_t> pixels(3072);
    for (int i = 0; i < 192; ++i)
      for (int j = 0; j < 16; ++j) pixels[j * 192 + 191 - i] = static_cast<uint8_t>(~raw[i * 16 + j]);
    return pixels;
  };
  auto distinct = [](const std::vector<uint8_t>& p) {
    bool seen[256] = {};
    int n = 0;
    for (uint8_t v : p) n += !seen[v], seen[v] = true;
    return n;
  };
  PortCommands good(5), dead(6), none(7);
  EXPECT_GT(distinct(frame(good, {0x84, 0xF8, 0x60, 0xC0, 0x41})), 100);
  auto grey = frame(good, {0x84, 0xFE, 0x00, 0x00, 0x41});
  EXPECT_LE(distinct(grey), 9);
  EXPECT_NEAR(grey[0], 0x80, 4);
  EXPECT_EQ(distinct(frame(dead, {0x84, 0xF8, 0x60, 0xC0, 0x41})), 1);
  EXPECT_FALSE(none.Send({0xCF, 0x21, 0, 0, 0, 6}, true, grey.data(), 3072));
}

}  // namespace
}  // namespace trevik::test
