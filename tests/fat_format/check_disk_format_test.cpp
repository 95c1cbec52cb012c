/*
 * Formats a disk on an in-memory device through the real format step and then runs
 * CheckDiskFormatOn against it. The check must accept a good format and take the record's capacity
 * from the first partition entry, except for a superfloppy, whose capacity stays unchanged. It
 * must report DEVERR_DISK_FORMAT for a blank disk or for a single damaged boot-sector byte.
 */
#include "diskfmt/format/check_disk_format.h"

#include <gtest/gtest.h>

#include "devlink/device_record.h"
#include "diskfmt/fat/boot_checks.h"
#include "diskfmt/format/format_steps.h"
#include "tests/fat_format/memory_device.h"

namespace trevik {
namespace {

// Formats a QD426 disk of 32 MB (128 MB for FAT32) as one volume, or a
// superfloppy Security Area at LBA 0 of a QD427 plan, on a memory device.
void Format(test::MemoryDevice& device, DeviceRecord& r, bool superfloppy, uint8_t fatType) {
  r.sectorSize = 512;
  r.blockStride = 64;
  r.usableBlocksPerZone = 1000;
  r.chipCount = 1;
  // 1000 blocks of 64 sectors make 64,000 sectors per zone; four zones fill the 256,000-sector
  // device for FAT32.
  r.zonesPerChip = fatType == 3 ? 4 : 1;
  FormatInputs in;
  in.fatType = fatType;
  if (superfloppy) {
    r.chipCode = 0x21;
    r.partitionBound1 = 1000;
    in.policy = PolicyForFormatFatVolume427();
    in.info = InfoPlanValues{0, 0, 0};
    in.options.secOption = '1';
    in.options.secBlk = 1;
  } else {
    r.chipCode = 0x81;
    r.partitionBound1 = 0xFFFF;
    in.policy = PolicyForFormatFatVolume(0x81);
  }
  ASSERT_EQ(FormatDiskOn(device, r, in), WriteOutcome::kDone);
  ASSERT_EQ(r.Errors(), 0u);
  ASSERT_EQ(PlanDiskFormat(r, in).volumes[0].layout.type, fatType == 3 ? FatType::kFat32 : FatType::kFat16);
}

TEST(CheckDiskFormat, PartitionLengthBecomesTheCapacity) {
  for (uint8_t fatType : {2, 3}) {
    test::MemoryDevice device(256000);
    DeviceRecord r;
    Format(device, r, false, fatType);
    // Capacity starts at 1, so only the check can make it equal the partition length.
    r.capacity = 1;
    CheckDiskFormatOn(device, r);
    EXPECT_EQ(r.Errors(), 0u);
    EXPECT_EQ(r.capacity, fat::CountingPartitionEntry(device.Sector(0).data())->sectorCount);
  }
}

TEST(CheckDiskFormat, SuperfloppyKeepsTheCapacity) {
  test::MemoryDevice device(256000);
  DeviceRecord r;
  Format(device, r, true, 2);
  r.capacity = 1234;
  CheckDiskFormatOn(device, r);
  EXPECT_EQ(r.Errors(), 0u);
  EXPECT_EQ(r.capacity, 1234u);
}

TEST(CheckDiskFormat, BrokenBootSectorsAreReported) {
  struct Damage { const char* name; size_t offset; uint8_t value; uint8_t fatType; };
  // Offsets are standard boot-sector fields: 36 and 38 are the FAT16 drive number and extended
  // signature, 50 is the FAT32 backup boot sector, and 60 and 84 fall in the FAT32 reserved bytes
  // and type text.
  const Damage cases[] = {
      {"signature", 511, 0x00, 2},      {"jump", 0, 0x00, 2},
      {"drive number", 36, 0x12, 2},    {"extended signature", 38, 0x28, 2},
      {"backup sector", 50, 7, 3},      {"reserved bytes", 60, 1, 3},
      {"type text", 84, 'X', 3},
  };
  for (const Damage& c : cases) {
    SCOPED_TRACE(c.name);
    test::MemoryDevice device(256000);
    DeviceRecord r;
    Format(device, r, false, c.fatType);
    // The boot sector is found through the partition entry in sector 0, not at a fixed LBA.
    const uint64_t boot = fat::CountingPartitionEntry(device.Sector(0).data())->startLba;
    std::vector<uint8_t> sector = device.Sector(boot);
    sector[c.offset] = c.value;
    device.Put(boot, sector);
    CheckDiskFormatOn(device, r);
    EXPECT_EQ(r.Errors(), uint32_t{DEVERR_DISK_FORMAT});
  }
}

TEST(CheckDiskFormat, BlankDiskHasNoFormat) {
  test::MemoryDevice device(256000);
  DeviceRecord r;
  CheckDiskFormatOn(device, r);
  EXPECT_EQ(r.Errors(), uint32_t{DEVERR_DISK_FORMAT});
}

TEST(IsFatBootSector, CopyStepsAlsoWantAZeroSixteenBitTotalOnFat32) {
  test::MemoryDevice device(256000);
  DeviceRecord r;
  Format(device, r, false, 3);
  const uint64_t boot = fat::CountingPartitionEntry(device.Sector(0).data())->startLba;
  std::vector<uint8_t> sector = device.Sector(boot);
  EXPECT_TRUE(fat::IsFatBootSector(sector.data(), true));
  // Byte 19 is the 16-bit total sector count; passing true also demands that it be zero, as FAT32
  // keeps the count in the 32-bit field.
  sector[19] = 1;
  EXPECT_TRUE(fat::IsFatBootSector(sector.data(), false));
  EXPECT_FALSE(fat::IsFatBootSector(sector.data(), true));
}

}  // namespace
}  // namespace trevik
