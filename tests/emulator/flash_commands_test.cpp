// NAND semantics and the vendor page, spare, mark and erase commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/emulator/emulator_test_util.h"
#include "tests/support/emulator_fixture.h"

namespace trevik::test {
namespace {

constexpr const char* kRig = R"(
[port 0]
controller = QD21
preset = large64
badBlocks = 5, 9-10

[port 1]
controller = QD22
preset = halfblock
badBlocks = 7

[port 2]
controller = Vtq1
preset = small32
badBlocks = 3

[port 3]
controller = QD01
preset = lastpage
badBlocks = 4
)";

constexpr uint32_t kStride = 256, kPage = 2048;

TEST(EmulatorFlash, FlashConfigReportsTheGeometry) {
  EmulatorFixture emu(kRig);
  ASSERT_TRUE(emu.ok()) << emu.error();
  PortCommands port(0);
  auto config = port.Read({0xF2, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 12);
  EXPECT_EQ(config, (std::vector<uint8_t>{0x53, 0x08, 64, 0x04, 0x00, 1, 1, 0x01, 0x00, 0x03, 0xE8, 0}));
}

TEST(EmulatorFlash, ProgrammingClearsBitsUntilErased) {
  EmulatorFixture emu(kRig);
  ASSERT_TRUE(emu.ok()) << emu.error();
  PortCommands port(0);
  uint32_t page = 20 * kStride + 3;
  std::vector<uint8_t> read(kPage), a(kPage, 0xF0), b(kPage, 0x3C);
  ASSERT_TRUE(port.ReadPages(page, 1, read.data(), kPage));
  EXPECT_EQ(read, std::vector<uint8_t>(kPage, 0xFF));
  ASSERT_TRUE(port.WritePages(page, 1, a.data(), kPage));
  ASSERT_TRUE(port.WritePages(page, 1, b.data(), kPage));
  ASSERT_TRUE(port.ReadPages(page, 1, read.data(), kPage));
  EXPECT_EQ(read, std::vector<uint8_t>(kPage, 0x30));
  EXPECT_EQ(port.Spare(page), std::vector<uint8_t>(16, 0xFF));  // data writes leave the spare
  EXPECT_EQ(port.EraseBlock(20 * kStride), 0);
  ASSERT_TRUE(port.ReadPages(page, 1, read.data(), kPage));
  EXPECT_EQ(read, std::vector<uint8_t>(kPage, 0xFF));
  // Pages past the flash are refused.
  EXPECT_FALSE(port.ReadPages(1024 * kStride, 1, read.data(), kPage));
  EXPECT_FALSE(port.ReadPages(0, 1, read.data(), 512));  // transfer of the wrong size
}

TEST(EmulatorFlash, FactoryBadBlocksKeepTheirMarks) {
  EmulatorFixture emu(kRig);
  ASSERT_TRUE(emu.ok()) << emu.error();
  PortCommands port(0);
  for (uint32_t block : {5u, 9u, 10u}) {
    auto spare = port.Spare(block * kStride);
    EXPECT_EQ(spare[4], 0x00) << block;
    EXPECT_EQ(spare[5], 0x00) << block;
    EXPECT_NE(port.EraseBlock(block * kStride), 0);
    EXPECT_EQ(port.Spare(block * kStride)[5], 0x00);
  }
  EXPECT_EQ(port.Spare(6 * kStride)[5], 0xFF);
  EXPECT_EQ(port.record().Errors(), 0u);  // a failing erase is a completed command
}

// The factory mark sits on the page the flash type names: the first page of
// the block, the last with the mark-in-last-page flag, and on two-half-block
// flash the first and last page of each half (its families' scans read either).
struct MarkPages {
  const char* name;
  int port;
  uint32_t block;
  std::vector<uint32_t> marked;    // page offsets in the block
  std::vector<uint32_t> unmarked;
};

// Failures name the case, not its bytes.
void PrintTo(const MarkPages& c, std::ostream* os) { *os << c.name; }

class FactoryMarkPageTest : public ::testing::TestWithParam<MarkPages> {};

TEST_P(FactoryMarkPageTest, MarkSitsWhereTheFlashTypePutsIt) {
  EmulatorFixture emu(kRig);
  ASSERT_TRUE(emu.ok()) << emu.error();
  const MarkPages& c = GetParam();
  const uint32_t stride = emu.Info(c.port).blockStride;
  for (uint32_t offset : c.marked) EXPECT_EQ(emu.ReadSpare(c.port, c.block * stride + offset)[5], 0x00) << offset;
  for (uint32_t offset : c.unmarked) EXPECT_EQ(emu.ReadSpare(c.port, c.block * stride + offset)[5], 0xFF) << offset;
}

INSTANTIATE_TEST_SUITE_P(
    FlashTypes, FactoryMarkPageTest,
    ::testing::Values(MarkPages{"FirstPage", 0, 5, {0}, {63, 1}}, MarkPages{"SmallPageFirstPage", 2, 3, {0}, {31}},
                      MarkPages{"LastPage", 3, 4, {63}, {0}},
                      MarkPages{"TwoHalfBlocks", 1, 7, {0, 63, 128, 191}, {1, 129}}),
    [](const ::testing::TestParamInfo<MarkPages>& info) { return std::string(info.param.name); });

TEST(EmulatorFlash, GrownMarksAreErased) {
  EmulatorFixture emu(kRig);
  ASSERT_TRUE(emu.ok()) << emu.error();
  PortCommands port(0);
  uint32_t page = 30 * kStride + 63;
  ASSERT_TRUE(port.MarkBadBlock(page));
  auto spare = port.Spare(page);
  EXPECT_EQ(spare[4], 0x00);
  EXPECT_EQ(spare[5], 0x00);
  EXPECT_EQ(port.EraseBlock(30 * kStride), 0);
  EXPECT_EQ(port.Spare(page), std::vector<uint8_t>(16, 0xFF));
}

TEST(EmulatorFlash, InfoPagesCarryTheSpareTag) {
  EmulatorFixture emu(kRig);
  ASSERT_TRUE(emu.ok()) << emu.error();
  PortCommands port(0);
  std::vector<uint8_t> data(kPage, 0x11);
  ASSERT_TRUE(port.WritePages(kStride, 1, data.data(), kPage, true));
  auto spare = port.Spare(kStride);
  EXPECT_EQ(std::vector<uint8_t>(spare.begin(), spare.begin() + 6),
            (std::vector<uint8_t>{0x6C, 0x6C, 0xC6, 0xC6, 0xFF, 0xFF}));
}

TEST(EmulatorFlash, HalfBlocksEraseSeparately) {
  EmulatorFixture emu(kRig);
  ASSERT_TRUE(emu.ok()) << emu.error();
  PortCommands port(1);
  EXPECT_EQ(emu.Info(1).eraseUnitPages, kStride / 2);
  std::vector<uint8_t> data(kPage, 0x00), read(kPage);
  ASSERT_TRUE(port.WritePages(0, 1, data.data(), kPage));
  ASSERT_TRUE(port.WritePages(kStride / 2, 1, data.data(), kPage));
  EXPECT_EQ(port.EraseBlock(kStride / 2), 0);
  ASSERT_TRUE(port.ReadPages(0, 1, read.data(), kPage));
  EXPECT_EQ(read, data);  // the first half keeps its data
  ASSERT_TRUE(port.ReadPages(kStride / 2, 1, read.data(), kPage));
  EXPECT_EQ(read, std::vector<uint8_t>(kPage, 0xFF));
}

// Small-page flash (small32: 512-byte pages, 32 a block, 8 zones of 1024
// blocks): a page holds 512 bytes and no more, and a factory-bad block
// carries its mark (spare bytes 4-5 = 00 00) on its first page only, since
// the flags leave the mark-in-last-page bit clear.
TEST(EmulatorFlash, SmallPageFlashHasPagesOf512BytesAndMarksTheFirstPage) {
  constexpr uint32_t kSmallPage = 512, kPagesPerBlock = 32;
  EmulatorFixture emu(kRig);
  ASSERT_TRUE(emu.ok()) << emu.error();
  DevLnkEmuDiskInfo info = emu.Info(2);
  EXPECT_EQ(info.pageSize, kSmallPage);
  EXPECT_EQ(info.totalBlocks, 8u * 1024u);
  PortCommands port(2);
  std::vector<uint8_t> data(2 * kSmallPage), read(2 * kSmallPage);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7 + 1);
  const uint32_t page = 5 * kPagesPerBlock + 1;
  ASSERT_TRUE(port.WritePages(page, 2, data.data(), kSmallPage));
  ASSERT_TRUE(port.ReadPages(page, 1, read.data(), kSmallPage));
  EXPECT_TRUE(std::equal(read.begin(), read.begin() + kSmallPage, data.begin()));
  ASSERT_TRUE(port.ReadPages(page + 1, 1, read.data(), kSmallPage));
  EXPECT_TRUE(std::equal(read.begin(), read.begin() + kSmallPage, data.begin() + kSmallPage));
  // Bad block 3 on its first page, not its last; good block 4 unmarked.
  const std::vector<uint8_t> first = port.Spare(3 * kPagesPerBlock), last = port.Spare(4 * kPagesPerBlock - 1);
  const std::vector<uint8_t> good = port.Spare(4 * kPagesPerBlock);
  ASSERT_EQ(first.size(), 16u);
  EXPECT_EQ(first[4], 0x00);
  EXPECT_EQ(first[5], 0x00);
  EXPECT_EQ(last[4], 0xFF);
  EXPECT_EQ(last[5], 0xFF);
  EXPECT_EQ(good[4], 0xFF);
  EXPECT_EQ(good[5], 0xFF);
}

TEST(EmulatorFlash, ErasingADataBlockBlanksItsLogicalSectors) {
  EmulatorFixture emu(kRig);
  ASSERT_TRUE(emu.ok()) << emu.error();
  PortCommands port(0);
  std::vector<uint8_t> data(512, 0xAB);
  ASSERT_TRUE(emu.WriteSectors(0, 0, data));            // logical block 0 <- physical block 2
  ASSERT_TRUE(emu.WriteSectors(0, kStride, data));      // logical block 1 <- physical block 3
  EXPECT_EQ(port.EraseBlock(0), 0);                     // info block: no user data
  EXPECT_EQ(emu.ReadSectors(0, 0, 1), data);
  EXPECT_EQ(port.EraseBlock(3 * kStride), 0);
  EXPECT_EQ(emu.ReadSectors(0, 0, 1), data);
  EXPECT_EQ(emu.ReadSectors(0, kStride, 1), std::vector<uint8_t>(512, 0));
  // Storage freed by the blank and taken again starts from zeros.
  ASSERT_TRUE(emu.WriteSectors(0, kStride + 1, data));
  EXPECT_EQ(emu.ReadSectors(0, kStride, 1), std::vector<uint8_t>(512, 0));
  EXPECT_EQ(emu.ReadSectors(0, kStride + 1, 1), data);
}

TEST(EmulatorFlash, FactoryPatternUntilFirstErase) {
  EmulatorFixture emu("[port 0]\ncontroller = QD00\npreset = special0e\nfactoryPattern = 1\nbadBlocks = 4\n"
                      "[port 1]\ncontroller = QD74\npreset = plane74\nfactoryPattern = 1\n");
  ASSERT_TRUE(emu.ok()) << emu.error();
  auto word = [](const std::vector<uint8_t>& page, size_t at) {
    return uint32_t{page[at]} | page[at + 1] << 8 | page[at + 2] << 16 | uint32_t{page[at + 3]} << 24;
  };
  PortCommands port(0);
  std::vector<uint8_t> page(kPage);
  ASSERT_TRUE(port.ReadPages(5 * kStride + 7, 1, page.data(), kPage));
  EXPECT_EQ(word(page, 2032), 0x1CC7711Cu);
  ASSERT_TRUE(port.ReadPages(4 * kStride, 1, page.data(), kPage));  // the bad block carries none
  EXPECT_NE(word(page, 2032), 0x1CC7711Cu);
  EXPECT_EQ(port.EraseBlock(5 * kStride), 0);
  ASSERT_TRUE(port.ReadPages(5 * kStride + 7, 1, page.data(), kPage));
  EXPECT_EQ(page, std::vector<uint8_t>(kPage, 0xFF));
  PortCommands planes(1);  // 4 KB pages: unit A, its first word also at 4048
  std::vector<uint8_t> big(4096);
  ASSERT_TRUE(planes.ReadPages(4096 * 64, 1, big.data(), 4096));
  EXPECT_EQ(word(big, 4048), 0x71711C1Cu);
}

}  // namespace
}  // namespace trevik::test
