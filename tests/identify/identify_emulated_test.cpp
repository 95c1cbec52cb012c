// IdentifyDevice over the emulated rig: the disks answer as their controller
// model does, so identification and the controllers agree on every copy,
// page and capacity.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "devlink/commands/byte_order.h"
#include "devlink/commands/device_commands.h"
#include "devlink/device_record.h"
#include "devlink/identify/identify_device.h"
#include "devlink/info_block/usb_info_block.h"
#include "tests/identify/scripted_disk.h"
#include "tests/support/emulator_fixture.h"
#include "tests/support/test_support.h"

namespace trevik {
namespace {

using test::EmulatorFixture;
using test::ValidInfoPage;

// Builds the text of a rig whose only section is port 0, with the keys for its disk following the
// header.
std::string Port0(const std::string& keys) { return "[port 0]\n" + keys; }

// Page addresses of the page reads in a port's trace, in order.
std::vector<uint32_t> PagesRead(const EmulatorFixture& emu) {
  // Only port 0's trace is read, since every test here plants its disk on port 0.
  std::vector<uint32_t> pages;
  for (const DevLnkEmuTraceEntry& entry : emu.Trace(0))
    if (entry.opcode == 0xF8) pages.push_back(entry.address);
  return pages;
}

size_t CountOf(const EmulatorFixture& emu, uint8_t opcode) {
  size_t count = 0;
  // Each matching entry adds one, as the comparison converts to 0 or 1.
  for (const DevLnkEmuTraceEntry& entry : emu.Trace(0)) count += entry.opcode == opcode;
  return count;
}

// The parameter is a copy, so the caller's page keeps its length; the tail up to `pageSize` is
// zero-filled.
std::vector<uint8_t> Padded(std::vector<uint8_t> page, size_t pageSize) {
  page.resize(pageSize, 0);
  return page;
}

// Makes the controller read the planted info block again, then identifies
// the disk.
void Identify(EmulatorFixture& emu, DeviceRecord* record) {
  record->Clear(0);
  // Clearing the trace after the reload leaves only identification's own commands in it, so
  // PagesRead and CountOf see nothing of the reload.
  ASSERT_EQ(ReloadFlashConfig(record), 1);
  emu.ClearTrace(0);
  IdentifyDevice(record);
}

// Each test gets a fresh record and captured output; tests that loop over ports or cases declare
// their own records.
class IdentifyEmulatedTest : public ::testing::Test {
 protected:
  test::CapturedOutput output_;
  DeviceRecord record_;
};

// An unknown signature ends identification early: no chip code, infoCopy left at 0xFF, and neither
// 0xF2 commands nor page reads are sent.
TEST_F(IdentifyEmulatedTest, UnknownSignature) {
  EmulatorFixture emu(Port0("controller = ABC1\npreset = large64\n"));
  ASSERT_TRUE(emu.ok()) << emu.error();
  Identify(emu, &record_);
  EXPECT_EQ(record_.chipCode, 0);
  EXPECT_EQ(record_.infoCopy, 0xFF);
  EXPECT_EQ(CountOf(emu, 0xF2), 0u);
  EXPECT_EQ(CountOf(emu, 0xF8), 0u);
}

TEST_F(IdentifyEmulatedTest, QD1WithDigitSevenRunsTheQD426Flow) {
  EmulatorFixture emu(Port0("controller = QD17\npreset = large64\n"));
  ASSERT_TRUE(emu.ok()) << emu.error();
  Identify(emu, &record_);
  EXPECT_EQ(record_.chipCode, 0x10);
  EXPECT_EQ(FlowFamilyOf(record_.chipCode), FAMILY_426);
  EXPECT_EQ(record_.Errors(), 0u);
}

// With copy 0 rejected, identification reads page 4 then page 0 of copy 0, then 260 and 256 of
// copy 1, which sits 256 pages further on. The vendor id then comes from copy 1 (0x2222).
TEST_F(IdentifyEmulatedTest, Copy0WithoutItsSecondMarkIsRejected) {
  EmulatorFixture emu(Port0("controller = QD02\npreset = large64\n"));
  ASSERT_TRUE(emu.ok()) << emu.error();
  std::vector<uint8_t> copy0 = ValidInfoPage([](uint8_t* p) { StoreLE16(p + 34, 0x1111); });
  copy0[121] = 0;
  copy0[127] = uint8_t(copy0[127] + 'm');  // both halves still sum to zero
  ASSERT_TRUE(emu.PokePage(0, 0, Padded(copy0, 2048)));
  ASSERT_TRUE(emu.PokePage(0, 256, Padded(ValidInfoPage([](uint8_t* p) { StoreLE16(p + 34, 0x2222); }), 2048)));
  Identify(emu, &record_);
  EXPECT_EQ(PagesRead(emu), (std::vector<uint32_t>{4, 0, 260, 256}));
  EXPECT_EQ(record_.infoCopy, 1);
  EXPECT_EQ(record_.vid, 0x2222);
  EXPECT_EQ(emu.Info(0).infoCopy, 1);  // the controller took the same copy
  EXPECT_EQ(record_.Errors(), 0u);
}

// Copy 1 is planted at page 128, so the reads run 4, 0, 132, 128: the same pattern as the
// full-block disk at half the stride.
TEST_F(IdentifyEmulatedTest, HalfBlockDiskKeepsCopy1AtHalfTheStride) {
  EmulatorFixture emu(Port0("controller = QD22\npreset = halfblock\n"));
  ASSERT_TRUE(emu.ok()) << emu.error();
  ASSERT_TRUE(emu.PokePage(0, 128, Padded(ValidInfoPage([](uint8_t* p) { StoreLE16(p + 36, 0x4321); }), 2048)));
  Identify(emu, &record_);
  EXPECT_EQ(PagesRead(emu), (std::vector<uint32_t>{4, 0, 132, 128}));
  EXPECT_EQ(record_.infoCopy, 1);
  EXPECT_EQ(record_.pid, 0x4321);
  EXPECT_EQ(emu.Info(0).infoCopy, 1);
}

// Half-size zone tables over three chips: the controller and identification
// must read the same entries (a value outside the layout would change the sum).
TEST_F(IdentifyEmulatedTest, ZoneTablesAgreeWithTheController) {
  // A value of 999 at offset 208 would change the sum if it were read, so the expected capacity
  // shows that both sides skip it.
  EmulatorFixture emu(Port0("controller = QD02\npreset = halfzone\nchipCount = 3\n"));
  ASSERT_TRUE(emu.ok()) << emu.error();
  ASSERT_TRUE(emu.PokePage(0, 0, Padded(ValidInfoPage([](uint8_t* p) {
    p[62] = 0xFE;
    const std::pair<int, uint16_t> entries[] = {{192, 500}, {194, 499}, {224, 498}, {226, 497}, {288, 496}, {290, 495}};
    for (const auto& [offset, value] : entries) StoreBE16(p + offset, value);
    StoreBE16(p + 208, 999);  // row 1 of the first table is outside the layout
  }), 2048)));
  Identify(emu, &record_);
  EXPECT_EQ(record_.infoCopy, 0);
  EXPECT_EQ(record_.usableBlocksPerZone, 508);
  // Worked: 500 + 499 + 498 + 497 + 496 + 495 = 2985 entries, times 256 gives 764160.
  EXPECT_EQ(record_.capacity, 256u * (500 + 499 + 498 + 497 + 496 + 495));
  EXPECT_EQ(record_.capacity, emu.Info(0).capacity);
  EXPECT_EQ(record_.zoneTable2[1][1], 495);
}

struct PartitionFitCase {
  uint32_t start;
  uint32_t length;
  uint32_t capacity;
};

// The disk has 256 x 1000 sectors; a partition that ends past its last
// sector leaves the capacity the disk's own.
TEST_F(IdentifyEmulatedTest, CapacityFromAPartitionAt63ButNotAt2048NorPastTheDisk) {
  // Worked: 63 + 200000 fits, so the partition's length is taken. A partition at 2048 is not used.
  // 63 + (kDisk - 63) ends exactly at the disk's end and is taken, while kDisk - 62 runs one
  // sector past and is not. For 0xFFFFFFFF, a 32-bit sum with 63 would wrap to 62, yet the disk's
  // own capacity is still expected.
  constexpr uint32_t kDisk = 256u * 1000;
  for (const PartitionFitCase& c : {PartitionFitCase{63, 200000, 200000}, PartitionFitCase{2048, 200000, kDisk},
                                    PartitionFitCase{63, kDisk - 63, kDisk - 63},
                                    PartitionFitCase{63, kDisk - 62, kDisk}, PartitionFitCase{63, 0xFFFFFFFF, kDisk}}) {
    // A new emulator for each case puts each boot sector on a fresh disk.
    EmulatorFixture emu(Port0("controller = Vtq2\npreset = large64\n"));
    ASSERT_TRUE(emu.ok()) << emu.error();
    ASSERT_TRUE(emu.PokePage(0, 0, Padded(ValidInfoPage(), 2048)));
    std::vector<uint8_t> mbr(512, 0);
    // These are the first partition entry's type, start and length fields (little-endian) and the
    // boot-sector signature, as the standard MBR layout places them.
    mbr[450] = 0x0C;
    for (int i = 0; i < 4; ++i) {
      mbr[454 + i] = uint8_t(c.start >> (8 * i));
      mbr[458 + i] = uint8_t(c.length >> (8 * i));
    }
    mbr[510] = 0x55;
    mbr[511] = 0xAA;
    ASSERT_TRUE(emu.WriteSectors(0, 0, mbr));
    DeviceRecord record;
    Identify(emu, &record);
    EXPECT_EQ(record.infoCopy, 0);
    EXPECT_EQ(record.sectorSize, 512u);
    EXPECT_EQ(record.capacity, c.capacity) << "start " << c.start << ", length " << c.length;
  }
}

// The 4k preset with device type 5 still yields 512-byte sectors, and neither the 0x1A nor the
// 0x25 command is sent.
TEST_F(IdentifyEmulatedTest, CdRomTypeHas512ByteSectorsAndNoWriteProtectQuery) {
  EmulatorFixture emu(Port0("controller = QD21\npreset = large4k\ndeviceType = 5\n"));
  ASSERT_TRUE(emu.ok()) << emu.error();
  Identify(emu, &record_);
  EXPECT_EQ(record_.sectorSize, 512u);
  EXPECT_EQ(CountOf(emu, 0x1A), 0u);
  EXPECT_EQ(CountOf(emu, 0x25), 0u);
  EXPECT_EQ(record_.Errors(), 0u);
}

// The 0x00 command is retried exactly kReadyTries times, after which only the command error bit is
// set.
TEST_F(IdentifyEmulatedTest, DiskThatNeverBecomesReadyIsLeftWithTheCommandBit) {
  EmulatorFixture emu(Port0("controller = QD21\npreset = large64\nfault = notReady\n"));
  ASSERT_TRUE(emu.ok()) << emu.error();
  Identify(emu, &record_);
  EXPECT_EQ(record_.Errors(), uint32_t{DEVERR_COMMAND});
  EXPECT_EQ(CountOf(emu, 0x00), size_t(kReadyTries));
}

TEST_F(IdentifyEmulatedTest, DefaultRigHasEveryFamily) {
  EmulatorFixture emu;
  ASSERT_TRUE(emu.ok()) << emu.error();
  // Ports 0–3 and 7 are expected in family 426, 4–6 in 421, 8–11 in 427 and 12–15 in JQMUFD.
  const ChipFamily expected[16] = {FAMILY_426, FAMILY_426, FAMILY_426, FAMILY_426, FAMILY_421,   FAMILY_421,
                                   FAMILY_421, FAMILY_426, FAMILY_427, FAMILY_427, FAMILY_427,   FAMILY_427,
                                   FAMILY_JQMUFD, FAMILY_JQMUFD, FAMILY_JQMUFD, FAMILY_JQMUFD};
  for (uint8_t port = 0; port < 16; ++port) {
    DeviceRecord record;
    // There is no reload or trace here: each port is identified as the default rig left it, and
    // its capacity must match the emulator's own.
    record.Clear(port);
    IdentifyDevice(&record);
    EXPECT_EQ(FlowFamilyOf(record.chipCode), expected[port]) << int(port);
    EXPECT_EQ(record.Errors(), 0u) << int(port);
    EXPECT_NE(record.capacity, 0u) << int(port);
    EXPECT_EQ(record.capacity, emu.Info(port).capacity) << int(port);
  }
}

}  // namespace
}  // namespace trevik
