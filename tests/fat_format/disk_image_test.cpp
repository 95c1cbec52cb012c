// Formats sparse disk images the way each family's step does and checks the
// result with fsck.fat, sfdisk and mtools.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "devlink/device_record.h"
#include "diskfmt/format/boot_region.h"
#include "diskfmt/format/format_steps.h"
#include "diskfmt/sector_device.h"
#include "tests/fat_format/image_tools.h"
#include "tests/fat_format/volume_checks.h"
#include "tests/support/test_support.h"

namespace trevik {
namespace {

constexpr uint8_t kPattern = 0xE7;

// Geometry giving a capacity of u * stride * chips * zones sectors.
void UniformGeometry(DeviceRecord& r, uint8_t chip, uint16_t u, uint16_t stride, uint8_t chips,
                     uint8_t zones) {
  r.chipCode = chip;
  r.sectorSize = 512;
  r.usableBlocksPerZone = u;
  r.blockStride = stride;
  r.chipCount = chips;
  r.zonesPerChip = zones;
}

// Geometry of a zone-table controller with `blocks` blocks of `stride` sectors.
void TableGeometry(DeviceRecord& r, uint8_t chip, uint16_t stride, uint16_t blocks) {
  UniformGeometry(r, chip, 1016, stride, 1, 1);
  r.zoneTable[0][0] = blocks;
}

struct Disk {
  test::TempFolder folder;
  std::string image = folder.File("disk.img");
  DeviceRecord record;
  FormatInputs inputs;
  DiskFormatPlan plan;
  bool patterned = false;

  Disk() {
    inputs.timeSeconds = 1700000000;
    inputs.localTime.tm_year = 124;
    inputs.localTime.tm_mon = 4;
    inputs.localTime.tm_mday = 17;
    inputs.localTime.tm_hour = 9;
    BootLabelOf("", 0, inputs.bootLabel);
  }
  // The VolumeID, which the flows give the boot sector as its label too.
  void VolumeId(const char* text) {
    std::memset(inputs.options.volumeId, ' ', 11);
    std::memcpy(inputs.options.volumeId, text, std::strlen(text));
    BootLabelOf(text, std::strlen(text), inputs.bootLabel);
  }
  int64_t Capacity() const { return DataCapacitySectors(inputs.policy.capacity, record); }

  // Formats an image of exactly the capacity; `pattern` fills it first so
  // untouched sectors can be told apart.
  WriteOutcome Format(bool pattern) {
    const uint64_t sectors = static_cast<uint64_t>(Capacity());
    test::CreateSparseImage(image, sectors);
    patterned = pattern;
    if (pattern) {
      std::fstream f(image, std::ios::in | std::ios::out | std::ios::binary);
      std::vector<char> chunk(1 << 20, static_cast<char>(kPattern));
      for (uint64_t done = 0; done < sectors * 512; done += chunk.size())
        f.write(chunk.data(), static_cast<std::streamsize>(std::min<uint64_t>(chunk.size(), sectors * 512 - done)));
    }
    plan = PlanDiskFormat(record, inputs);
    ImageFileSectorDevice device(image);
    return FormatDiskOn(device, record, inputs);
  }
};

// A QD427 disk whose only volume is a Security Area at LBA 0 without a
// master boot record: `blocks` blocks of `stride` sectors.
void SuperfloppyPlan(Disk& d, uint16_t stride, uint16_t blocks, uint8_t fatType) {
  TableGeometry(d.record, 0x21, stride, blocks);
  d.record.partitionBound1 = blocks;
  d.inputs.policy = PolicyForFormatFatVolume427();
  d.inputs.info = InfoPlanValues{0, 0, 0};
  d.inputs.options.secBlk = 1;
  d.inputs.options.secOption = '1';
  d.inputs.fatType = fatType;
}

std::string LabelText(const char label[11]) { return std::string(label, 11); }

void CheckVolumes(Disk& d) {
  test::CheckFormattedImage(d.image, d.plan, d.inputs.options.volumeId, d.folder.path(),
                            d.patterned ? std::optional<uint8_t>(kPattern) : std::nullopt);
}

TEST(FormatDiskImage, Removable256MbQd426) {
  for (uint8_t flashFlags : {0x00, 0x10}) {  // bit 4: FATs rounded to the flash unit
    SCOPED_TRACE(int(flashFlags));
    Disk d;
    d.record.flashFlags = flashFlags;
    UniformGeometry(d.record, 0x80, 512, 64, 1, 16);
    d.record.partitionBound1 = 0xFFFF;
    d.inputs.policy = PolicyForFormatFatVolume(0x80);
    d.inputs.fatType = 2;
    d.VolumeId("PROD1");
    ASSERT_EQ(d.Format(false), WriteOutcome::kDone);
    EXPECT_EQ(d.record.Errors(), 0u);
    ASSERT_EQ(d.plan.volumes.size(), 1u);
    const PlannedVolume& v = d.plan.volumes[0];
    EXPECT_EQ(v.bootLba, 32u);
    EXPECT_EQ(v.layout.totalSectors, 523744u);
    EXPECT_EQ(v.layout.type, FatType::kFat16);
    EXPECT_EQ(v.layout.reservedSectors, 32);
    EXPECT_EQ(v.layout.sectorsPerFat, flashFlags ? 416u : 256u);
    CheckVolumes(d);
  }
}

TEST(FormatDiskImage, Fixed3000000SectorsBothTemplateSets) {
  struct Case { uint8_t chip; uint32_t length; uint32_t heads; };
  // Set A keeps whole cylinders of 64 heads; set B fills the disk behind the first track.
  for (const Case& c : {Case{0x80, 2995713, 64}, Case{0x12, 2999937, 255}}) {
    SCOPED_TRACE(c.chip);
    Disk d;
    if (c.chip == 0x80)
      UniformGeometry(d.record, 0x80, 375, 64, 1, 125);
    else
      TableGeometry(d.record, 0x12, 64, 46875);
    ASSERT_EQ(d.Capacity(), 3000000);
    d.record.partitionBound1 = 0xFFFF;
    d.inputs.policy = PolicyForFormatFatVolume(c.chip);
    d.inputs.options.diskType = '1';
    d.inputs.fatType = 3;
    d.VolumeId("FIXED");
    ASSERT_EQ(d.Format(false), WriteOutcome::kDone);
    EXPECT_EQ(d.record.Errors(), 0u);
    ASSERT_EQ(d.plan.volumes.size(), 1u);
    EXPECT_EQ(d.plan.volumes[0].bootLba, 63u);
    EXPECT_EQ(d.plan.volumes[0].layout.totalSectors, c.length);
    EXPECT_EQ(d.plan.volumes[0].layout.type, FatType::kFat32);
    uint8_t mbr[512];
    ImageFileSectorDevice(d.image).Read(0, 1, mbr);
    EXPECT_EQ(mbr[451], c.heads - 1);
    CheckVolumes(d);
  }
}

// Public Area I, a 1 MB Security Area and Public Area II with its own master
// boot record on a fixed 16 MB disk.
TEST(FormatDiskImage, SecurityAndPublicAreaTwo) {
  Disk d;
  TableGeometry(d.record, 0x12, 64, 512);
  d.record.partitionBound2 = 256;  // Public Area I: 8 MB
  d.record.partitionBound1 = 288;  // Security Area: 1 MB
  d.inputs.policy = PolicyForFormatFatVolume(0x12);
  d.inputs.options.diskType = '1';
  d.inputs.options.secOption = '1';
  d.inputs.options.pub2Option = '1';
  d.inputs.fatType = 2;
  d.VolumeId("MULTI");
  ASSERT_EQ(d.Format(true), WriteOutcome::kDone);
  EXPECT_EQ(d.record.Errors(), 0u);
  ASSERT_EQ(d.plan.volumes.size(), 3u);
  const PlannedVolume& security = d.plan.volumes[1];
  EXPECT_EQ(security.area.kind, AreaKind::kSecurity);
  EXPECT_EQ(security.bootLba, 256u * 64);
  EXPECT_FALSE(security.area.mbr);
  EXPECT_EQ(security.layout.type, FatType::kFat12);
  EXPECT_EQ(security.serial, d.plan.volumes[0].serial + 1);
  const PlannedVolume& second = d.plan.volumes[2];
  EXPECT_EQ(second.area.base, 288 * 64);
  EXPECT_EQ(second.bootLba, 288u * 64 + 63);
  EXPECT_EQ(second.serial, d.plan.volumes[0].serial + 2);
  CheckVolumes(d);
}

// The FAT volume in the second half of a QD421 Autorun area; the first half
// stays for the CD image.
TEST(FormatDiskImage, AutorunHalf) {
  Disk d;
  TableGeometry(d.record, 0x12, 64, 512);
  d.record.partitionBound1 = 256;
  d.inputs.policy = PolicyForFormatFatVolume(0x12);
  d.inputs.options.autorunOption = '1';
  d.inputs.fatType = 2;
  d.VolumeId("AUTORUN");
  ASSERT_EQ(d.Format(true), WriteOutcome::kDone);
  EXPECT_EQ(d.record.Errors(), 0u);
  ASSERT_EQ(d.plan.volumes.size(), 2u);
  const PlannedVolume& half = d.plan.volumes[1];
  EXPECT_EQ(half.area.kind, AreaKind::kAutorunHalf);
  EXPECT_EQ(half.area.base, 256 * 64 + 8192);
  EXPECT_EQ(half.area.sectors, 8192);
  EXPECT_EQ(half.area.mbr, DiskKind::kFixed);  // whatever DiskType says
  CheckVolumes(d);
}

// A JQM-UFD disk whose VolumeID is blank: boot label "NO NAME", no label entry.
TEST(FormatDiskImage, JqmUfdWithBlankVolumeId) {
  Disk d;
  UniformGeometry(d.record, 0x70, 256, 64, 1, 2);
  d.record.partitionBound1 = 0xFFFF;
  d.inputs.policy = PolicyForFormatFatVolumeJQMUFD();
  d.VolumeId("");
  BootLabelOf(d.inputs.options.volumeId, 11, d.inputs.bootLabel);
  EXPECT_EQ(LabelText(d.inputs.bootLabel), "NO NAME    ");
  d.inputs.fatType = 2;
  ASSERT_EQ(d.Format(true), WriteOutcome::kDone);
  EXPECT_EQ(d.record.Errors(), 0u);
  CheckVolumes(d);
}

// QD427 areas as the info block decides: no Public Area I, a Security Area
// at LBA 0 without a master boot record, then Public Area II.
TEST(FormatDiskImage, Qd427SecurityAtZeroAndPublicAreaTwo) {
  Disk d;
  TableGeometry(d.record, 0x21, 64, 1536);
  d.record.partitionBound1 = 64;  // 2 MB Security Area
  d.inputs.policy = PolicyForFormatFatVolume427();
  d.inputs.info = InfoPlanValues{0, 0, 0};
  d.inputs.options.secBlk = 2;
  d.inputs.options.secOption = '1';
  d.inputs.options.pub2Option = '1';
  d.inputs.fatType = 3;
  d.VolumeId("QD427");
  ASSERT_EQ(d.Format(true), WriteOutcome::kDone);
  EXPECT_EQ(d.record.Errors(), 0u);
  ASSERT_EQ(d.plan.volumes.size(), 2u);
  EXPECT_EQ(d.plan.volumes[0].bootLba, 0u);
  EXPECT_EQ(d.plan.volumes[0].layout.type, FatType::kFat12);
  EXPECT_EQ(d.plan.volumes[1].layout.type, FatType::kFat32);
  CheckVolumes(d);
}

// Volumes at the edges of each FAT type, as superfloppies (QD427 Security
// Area at LBA 0, b1 blocks of `stride` sectors).
TEST(FormatDiskImage, FatTypeBoundaries) {
  struct Case { uint16_t stride; uint16_t blocks; uint8_t fatType; FatType type; };
  const Case cases[] = {
      {1, 2048, 2, FatType::kFat12},      // 1 MB
      {1, 4096, 2, FatType::kFat12},      // 2 MB
      {1, 4200, 2, FatType::kFat16},      // smallest FAT16 of the table
      {8, 8325, 3, FatType::kFat16},      // 66,600 sectors
      {8, 8326, 3, FatType::kFat16},      // 66,608: rounding would leave too few FAT32 clusters
      {8, 8750, 3, FatType::kFat32},      // 70,000
      {256, 32763, 2, FatType::kFat16},   // 8,387,328: the largest FAT16 volume
      {256, 32764, 2, FatType::kFat32},   // one block more
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.blocks) + " blocks of " + std::to_string(c.stride));
    Disk d;
    SuperfloppyPlan(d, c.stride, c.blocks, c.fatType);
    d.VolumeId("EDGE");
    ASSERT_EQ(d.Format(false), WriteOutcome::kDone);
    EXPECT_EQ(d.record.Errors(), 0u);
    ASSERT_EQ(d.plan.volumes.size(), 1u);
    EXPECT_EQ(d.plan.volumes[0].layout.type, c.type);
    CheckVolumes(d);
  }
}

TEST(FormatDiskImage, Fat16PastItsLargestClusterIsRefused) {
  Disk d;
  SuperfloppyPlan(d, 256, 65527, 2);  // 16,774,912 sectors
  EXPECT_EQ(d.Format(false), WriteOutcome::kDone);
  EXPECT_EQ(d.record.Errors(), uint32_t{DEVERR_FORMAT_WRITE});
  EXPECT_TRUE(d.plan.writes.empty());
}

}  // namespace
}  // namespace trevik
