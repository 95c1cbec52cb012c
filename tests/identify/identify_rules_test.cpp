// The pure rules of identification: signature decoding, page size and the
// first partition entry.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "devlink/device_record.h"
#include "devlink/identify/controller_signature.h"
#include "devlink/identify/flash_geometry.h"
#include "devlink/identify/partition_capacity.h"

namespace trevik {
namespace {

// Hands the first four bytes of the string to ChipCodeFromSignature as the raw signature, so the
// string must hold at least four bytes.
uint8_t Code(const std::string& signature) {
  return ChipCodeFromSignature(reinterpret_cast<const uint8_t*>(signature.data()));
}

// Per the rows, a known prefix with an accepted digit adds that digit to a base code, and any
// other digit falls back to the base. For example "QD15" gives 0x1A + 5 = 0x1F, while "QD16" and
// "QD17" give 0x10. An unknown prefix, a lowercase prefix or four NULs give 0.
TEST(ControllerSignatureTest, Table) {
  const std::pair<const char*, uint8_t> cases[] = {
      {"Vtq1", 0x81}, {"Vtq4", 0x84}, {"Vtq0", 0x81}, {"Vtq5", 0x81}, {"QD00", 0x10}, {"QD01", 0x11},
      {"QD06", 0x16}, {"QD07", 0x10}, {"QD0x", 0x10}, {"QD10", 0x1A}, {"QD15", 0x1F}, {"QD17", 0x10},
      {"QD16", 0x10}, {"QD20", 0x20}, {"QD25", 0x25}, {"QD26", 0x20}, {"QD70", 0x70}, {"QD75", 0x75},
      {"QD79", 0x70}, {"QD31", 0x00}, {"vtq1", 0x00}, {"XYZ1", 0x00}, {"\0\0\0\0", 0x00},
  };
  // std::string(signature, 4) keeps all four bytes, so the "\0\0\0\0" row really sends four NULs
  // rather than an empty string.
  for (const auto& [signature, code] : cases) EXPECT_EQ(Code(std::string(signature, 4)), code) << signature;
}

// "QD17" decodes to 0x10 in the table above, and that code must still pick the QD426 flow family.
TEST(ControllerSignatureTest, DigitSevenOfQD1RunsTheQD426Flow) { EXPECT_EQ(FlowFamilyOf(Code("QD17")), FAMILY_426); }

// One row of the page-size table: flash type, flags byte and stride in, expected page size out. An
// expected size of 0 means the type and flags give no size.
struct PageSizeCase {
  uint16_t type;
  uint8_t flags;
  uint16_t stride;
  uint32_t pageSize;
};

// In rows with the same type and stride, flags 0x18 against 0x38 (or 0x88 against 0xA8) differ
// only in bit 5, and that alone turns 2048 into 4096. Flags 0x00 gives no size at all.
TEST(PageSizeTest, Table) {
  const PageSizeCase cases[] = {
      // large page with the last-page mark or two half-blocks: bit 5 decides
      {0x53, 0x18, 256, 2048}, {0x53, 0x38, 256, 4096}, {0x56, 0x88, 256, 2048}, {0x56, 0xA8, 256, 4096},
      {0x72, 0x18, 64, 2048},
      // multi-plane types by stride
      {0x72, 0x08, 32, 4096}, {0x73, 0x08, 64, 2048}, {0x74, 0x08, 64, 4096}, {0x74, 0x08, 128, 2048},
      {0x76, 0x08, 128, 4096}, {0x76, 0x08, 64, 2048}, {0x75, 0x08, 64, 0}, {0x71, 0x08, 64, 0},
      // other large-page types
      {0x53, 0x08, 512, 2048}, {0x53, 0x28, 512, 4096}, {0x53, 0x28, 64, 4096}, {0x53, 0x28, 256, 2048},
      // small page
      {0x35, 0x04, 32, 512}, {0x35, 0x04, 64, 1024}, {0x35, 0x14, 64, 512}, {0x35, 0x34, 32, 1024},
      // no page flag
      {0x35, 0x00, 32, 0},
  };
  // The type goes out in hex and the stride in decimal; flags are widened to int so they print as
  // a number, not a character.
  for (const PageSizeCase& c : cases)
    EXPECT_EQ(PageSizeOf(c.type, c.flags, c.stride), c.pageSize)
        << std::hex << c.type << " " << int(c.flags) << " " << std::dec << c.stride;
}

// The twelve reply bytes are copied straight over a FlashConfig, so its layout must match the
// reply. Bytes 3-4 (0x02, 0x00) are 512 blocks per zone, byte 5 is 64 zones and byte 6 is 2 chips,
// so total blocks are 512 * 64 * 2 = 4 * 8192 * 2.
TEST(FlashGeometryTest, PlaneTypesCountBlocksByPlanes) {
  const uint8_t reply[12] = {0x74, 0x08, 64, 0x02, 0x00, 64, 2, 0x00, 0x40, 0x00, 100, 0};
  FlashConfig config;
  std::memcpy(&config, reply, sizeof config);
  DeviceRecord record;
  ApplyFlashConfig(config, &record);
  EXPECT_EQ(record.planes, 4);
  EXPECT_EQ(record.totalBlocks, 4u * 8192 * 2);
  EXPECT_EQ(record.capacity, 64u * 64 * 100 * 2);
  EXPECT_EQ(record.pageSize, 4096u);
  EXPECT_EQ(record.blocksPerZone, 512);

  // Type 0x75 has no page size in the table above, and here it also yields no planes and no block
  // count.
  const uint8_t other[12] = {0x75, 0x08, 64, 0x02, 0x00, 64, 1, 0x00, 0x40, 0x00, 100, 0};
  std::memcpy(&config, other, sizeof config);
  DeviceRecord unknownPlanes;
  ApplyFlashConfig(config, &unknownPlanes);
  EXPECT_EQ(unknownPlanes.planes, 0);
  EXPECT_EQ(unknownPlanes.totalBlocks, 0u);
}

// Builds a 512-byte sector with only the first partition entry filled in at offset 446: boot flag
// at +0, type at +4, then the start and the sector count little-endian at +8 and +12. No 0x55AA
// mark is written. For example, start 63 puts bytes 63, 0, 0, 0 at 454-457.
std::vector<uint8_t> Mbr(uint8_t bootFlag, uint8_t type, uint32_t start, uint32_t sectors) {
  std::vector<uint8_t> sector(512, 0);
  sector[446] = bootFlag;
  sector[450] = type;
  for (int i = 0; i < 4; ++i) {
    sector[454 + i] = uint8_t(start >> (8 * i));
    sector[458 + i] = uint8_t(sectors >> (8 * i));
  }
  return sector;
}

// Accepted entries have boot flag 0x00 or 0x80, one of the seven listed types and a start of 63 or
// 32. A start of 2048, boot flag 0x01, or type 0x83 or 0x07 gives 0. An entry with 0 sectors is
// accepted but also yields 0.
TEST(PartitionCapacityTest, Table) {
  EXPECT_EQ(FirstPartitionSectors(Mbr(0x00, 0x0C, 63, 250000).data()), 250000u);
  EXPECT_EQ(FirstPartitionSectors(Mbr(0x80, 0x06, 32, 1234).data()), 1234u);
  EXPECT_EQ(FirstPartitionSectors(Mbr(0x00, 0x0B, 63, 0).data()), 0u);
  for (uint8_t type : {0x01, 0x04, 0x05, 0x06, 0x0B, 0x0C, 0x0E})
    EXPECT_TRUE(FirstPartitionSectors(Mbr(0, type, 63, 9).data())) << int(type);
  EXPECT_FALSE(FirstPartitionSectors(Mbr(0x00, 0x0C, 2048, 250000).data()));
  EXPECT_FALSE(FirstPartitionSectors(Mbr(0x01, 0x0C, 63, 250000).data()));
  EXPECT_FALSE(FirstPartitionSectors(Mbr(0x00, 0x83, 63, 250000).data()));
  EXPECT_FALSE(FirstPartitionSectors(Mbr(0x00, 0x07, 63, 250000).data()));
  // With the disk's size known, the partition must end inside the disk.
  EXPECT_EQ(FirstPartitionSectors(Mbr(0x00, 0x0C, 63, 250000).data(), 250063), 250000u);
  // 63 + 250001 = 250064, one sector past a disk of 250063 sectors, so this entry is refused.
  EXPECT_FALSE(FirstPartitionSectors(Mbr(0x00, 0x0C, 63, 250001).data(), 250063));
  // 32 + 0xFFFFFFFF wraps to 31 in 32 bits, so this row checks that the end test is not fooled by
  // the wrap.
  EXPECT_FALSE(FirstPartitionSectors(Mbr(0x00, 0x06, 32, 0xFFFFFFFF).data(), 250063));
}

}  // namespace
}  // namespace trevik
