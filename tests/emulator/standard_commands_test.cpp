// INQUIRY, READ CAPACITY, sense, write protect and the logical sectors.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/emulator/emulator_test_util.h"
#include "tests/support/emulator_fixture.h"

namespace trevik::test {
namespace {

// The quoted product keeps its double space. Port 1 is write-protected and reports device type 5.
constexpr const char* kRig = R"(
[port 0]
controller = QD23
vendor = Maker
product = "Stick  Two"
revision = 2.10
preset = large64

[port 1]
controller = Vtq2
preset = small32
writeProtect = 1
deviceType = 5
)";

// INQUIRY data is space-padded: bytes 8-15 hold the vendor, 16-31 the product, 32-35 the revision
// and 36-39 the controller name.
TEST(EmulatorStandard, InquiryCarriesTextsAndSignature) {
  EmulatorFixture emu(kRig);
  ASSERT_TRUE(emu.ok()) << emu.error();
  PortCommands port(0);
  bool ok = false;
  auto inquiry = port.Read({0x12, 0, 0, 0, 0x50, 0}, 80, &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(inquiry[0], 0);
  EXPECT_EQ(std::string(inquiry.begin() + 8, inquiry.begin() + 16), "Maker   ");
  EXPECT_EQ(std::string(inquiry.begin() + 16, inquiry.begin() + 32), "Stick  Two      ");
  EXPECT_EQ(std::string(inquiry.begin() + 32, inquiry.begin() + 36), "2.10");
  EXPECT_EQ(std::string(inquiry.begin() + 36, inquiry.begin() + 40), "QD23");
  EXPECT_EQ(emu.Info(0).chipCode, 0x23);
  EXPECT_EQ(emu.Info(0).vid, 0x2C59);
  PortCommands cdrom(1);
  EXPECT_EQ(cdrom.Read({0x12, 0, 0, 0, 0x50, 0}, 80)[0], 5);
}

TEST(EmulatorStandard, CapacityFollowsTheGeometry) {
  EmulatorFixture emu(kRig);
  ASSERT_TRUE(emu.ok()) << emu.error();
  PortCommands port(0);
  auto reply = port.Read({0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 80);
  // READ CAPACITY gives the last LBA big-endian in bytes 0-3 and the block length in bytes 6-7.
  uint32_t last = uint32_t{reply[0]} << 24 | reply[1] << 16 | reply[2] << 8 | reply[3];
  // large64 has 1 zone × 256 sectors per block × 1000 logical blocks × 1 chip, which gives 256000
  // sectors, last LBA 255999.
  EXPECT_EQ(last + 1, 1u * 256 * 1000 * 1);  // zones x stride x logical blocks x chips
  EXPECT_EQ(reply[6] * 256 + reply[7], 512);
}

TEST(EmulatorStandard, SectorsReadBackAndStopAtCapacity) {
  EmulatorFixture emu(kRig);
  ASSERT_TRUE(emu.ok()) << emu.error();
  PortCommands port(0);
  uint32_t capacity = emu.Info(0).capacity;
  std::vector<uint8_t> data(4 * 512), back(4 * 512, 0xEE);
  // i * 7 is truncated to a byte, so the four sectors do not repeat one pattern.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
  ASSERT_TRUE(port.WriteSectors(capacity - 4, 4, data.data()));
  ASSERT_TRUE(port.ReadSectors(capacity - 4, 4, back.data()));
  EXPECT_EQ(data, back);
  ASSERT_TRUE(port.ReadSectors(1000, 1, back.data()));  // never written
  EXPECT_EQ(std::vector<uint8_t>(back.begin(), back.begin() + 512), std::vector<uint8_t>(512, 0));

  // Sectors capacity-3 to capacity reach one past the end. Sense key 5 with ASC 0x21 is an illegal
  // request for an out-of-range LBA.
  EXPECT_FALSE(port.ReadSectors(capacity - 3, 4, back.data()));
  EXPECT_FALSE(port.WriteSectors(capacity, 1, data.data()));
  EXPECT_TRUE(port.record().Errors() & DEVERR_COMMAND);
  auto sense = port.Read({0x03, 0, 0, 0, 18, 0}, 18);
  EXPECT_EQ(sense[2], 0x05);
  EXPECT_EQ(sense[12], 0x21);  // LBA out of range
  // A transfer length that is not the named sectors fails too.
  EXPECT_FALSE(port.Send({0x28, 0, 0, 0, 0, 0, 0, 0, 2, 0}, true, back.data(), 512));
  // Vendor sector commands address the same sectors.
  ASSERT_TRUE(port.Send({0xFD, 0x0E, 0, 0, 0x03, 0xE8, 0, 0, 1, 0}, true, back.data(), 512));
  std::vector<uint8_t> same = emu.ReadSectors(0, 1000, 1);
  EXPECT_EQ(same, std::vector<uint8_t>(back.begin(), back.begin() + 512));
}

// Every sector command that names a sector past the capacity is counted,
// whichever pair it uses and whether or not its transfer is right; the
// commands inside the disk are not.
TEST(EmulatorStandard, CommandsPastTheCapacityAreCounted) {
  EmulatorFixture emu(kRig);
  ASSERT_TRUE(emu.ok()) << emu.error();
  PortCommands port(0);
  const uint32_t capacity = emu.Info(0).capacity;
  std::vector<uint8_t> data(2 * 512, 0x5A);
  // Writing the last two sectors and reading the last one stay inside the disk and add nothing to
  // the count.
  ASSERT_TRUE(port.WriteSectors(capacity - 2, 2, data.data()));
  ASSERT_TRUE(port.ReadSectors(capacity - 1, 1, data.data()));
  EXPECT_EQ(emu.Info(0).commandsPastEnd, 0u);
  EXPECT_FALSE(port.ReadSectors(capacity - 1, 2, data.data()));
  EXPECT_FALSE(port.WriteSectors(capacity, 1, data.data()));
  const auto b = [&](int shift) { return static_cast<uint8_t>(capacity >> shift); };
  EXPECT_FALSE(port.Send({0xFD, 0x0F, b(24), b(16), b(8), b(0), 0, 0, 1, 0}, false, data.data(), 512));
  EXPECT_FALSE(port.Send({0x28, 0, b(24), b(16), b(8), b(0), 0, 0, 1, 0}, true, data.data(), 1024));
  // The four failed commands are counted: the two-sector read, the write at capacity, the vendor
  // write at capacity, and READ(10) at capacity with a 1024-byte transfer for one sector.
  EXPECT_EQ(emu.Info(0).commandsPastEnd, 4u);
  // A new plug starts the count again.
  ASSERT_TRUE(emu.Plug(0, false));
  ASSERT_TRUE(emu.Plug(0, true));
  EXPECT_EQ(emu.Info(0).commandsPastEnd, 0u);
}

TEST(EmulatorStandard, WriteProtectSwitch) {
  EmulatorFixture emu(kRig);
  ASSERT_TRUE(emu.ok()) << emu.error();
  PortCommands port(1), open(0);
  // Byte 2 of the MODE SENSE(6) reply carries the write-protect bit 0x80 on port 1 only.
  EXPECT_EQ(port.Read({0x1A, 0, 2, 0, 0, 0}, 8)[2], 0x80);
  EXPECT_EQ(open.Read({0x1A, 0, 2, 0, 0, 0}, 8)[2], 0x00);
  std::vector<uint8_t> data(512, 1);
  EXPECT_FALSE(port.WriteSectors(0, 1, data.data()));
  // Sense key 7 reports the refused write as data protect.
  EXPECT_EQ(port.Read({0x03, 0, 0, 0, 18, 0}, 18)[2], 0x07);
  // The vendor 0xFD 0x0F write is still accepted on the protected port.
  EXPECT_TRUE(port.Send({0xFD, 0x0F, 0, 0, 0, 0, 0, 0, 1, 0}, false, data.data(), 512));  // firmware path
}

TEST(EmulatorStandard, UnknownCommandFails) {
  EmulatorFixture emu(kRig);
  ASSERT_TRUE(emu.ok()) << emu.error();
  PortCommands port(0);
  EXPECT_FALSE(port.Send({0x55, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  // ASC 0x20 marks an invalid opcode. The TEST UNIT READY that follows still succeeds, so the
  // failure does not stick to the port.
  EXPECT_EQ(port.Read({0x03, 0, 0, 0, 18, 0}, 18)[12], 0x20);
  EXPECT_TRUE(port.Send({0x00, 0, 0, 0, 0, 0}));
}

}  // namespace
}  // namespace trevik::test
