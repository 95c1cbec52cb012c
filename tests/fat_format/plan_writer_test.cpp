/*
 * Runs the FAT format plan against an in-memory device and checks both the plan and what lands on
 * the device. It covers every planned chunk being written and read back, and how a read-back
 * mismatch, a failed command and the stop flag each end the run. It also covers what the planner
 * produces for an unusable partition bound, for a blank or a set volume label, and for a FAT32
 * boot region.
 */
#include "diskfmt/format/plan_writer.h"

#include <gtest/gtest.h>

#include "devlink/device_record.h"
#include "devlink/stop_flag.h"
#include "diskfmt/format/format_steps.h"
#include "tests/fat_format/memory_device.h"
#include "tests/support/test_support.h"

namespace trevik {
namespace {

// A 64 MB QD426 disk, one FAT16 volume behind a removable master boot record.
struct Qd426Disk {
  DeviceRecord record;
  FormatInputs inputs;
  // 131,072 sectors of 512 bytes make the 64 MB disk.
  test::MemoryDevice device{131072};

  Qd426Disk() {
    record.chipCode = 0x80;
    record.sectorSize = 512;
    record.usableBlocksPerZone = 512;
    record.blockStride = 64;
    record.chipCount = 1;
    record.zonesPerChip = 4;
    record.partitionBound1 = 0xFFFF;
    inputs.policy = PolicyForFormatFatVolume(0x80);
    inputs.fatType = 2;
    std::memcpy(inputs.options.volumeId, "LABEL      ", 11);
    BootLabelOf("USB DISK", 8, inputs.bootLabel);
  }
};

TEST(WriteSectorPlan, WritesAndReadsBackEveryChunk) {
  Qd426Disk d;
  const DiskFormatPlan plan = PlanDiskFormat(d.record, d.inputs);
  uint64_t planned = 0;
  for (const SectorWrite& w : plan.writes) planned += w.sectors;
  EXPECT_EQ(FormatDiskOn(d.device, d.record, d.inputs), WriteOutcome::kDone);
  EXPECT_EQ(d.record.Errors(), 0u);
  EXPECT_EQ(d.record.phase.load(), PHASE_FORMAT);
  EXPECT_EQ(d.device.writtenSectors, planned);
  // One read per write: each chunk is read back once after it is written.
  EXPECT_EQ(d.device.reads, d.device.writes);
  // Master boot record, boot sector with the boot label, FAT head, label entry.
  EXPECT_EQ(d.device.Sector(0)[510], 0x55);
  const uint64_t boot = plan.volumes[0].bootLba;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(d.device.Sector(boot).data()) + 43, 11),
            "USB DISK   ");
  const uint64_t fat = boot + plan.volumes[0].layout.reservedSectors;
  EXPECT_EQ(d.device.Sector(fat)[0], 0xF8);
  // The root directory follows the two FAT copies, and its first entry holds the volume label.
  const uint64_t root = fat + 2 * plan.volumes[0].layout.sectorsPerFat;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(d.device.Sector(root).data()), 11),
            "LABEL      ");
}

TEST(WriteSectorPlan, ReadBackMismatchFailsTheStep) {
  test::CapturedOutput output;
  Qd426Disk d;
  d.device.corruptRead = 4;  // the first FAT's first chunk
  EXPECT_EQ(FormatDiskOn(d.device, d.record, d.inputs), WriteOutcome::kMismatch);
  EXPECT_EQ(d.record.Errors(), uint32_t{DEVERR_FORMAT_WRITE});
  // With one read-back per write, the fourth read belongs to the fourth write, so the run stops
  // right after the corrupted chunk.
  EXPECT_EQ(d.device.writes, 4u);  // nothing more after the mismatch
  EXPECT_NE(output.debug.find("mismatch"), std::string::npos);
}

TEST(WriteSectorPlan, FailedCommandEndsWithoutFormatBit) {
  Qd426Disk d;
  d.device.failWrite = 2;
  EXPECT_EQ(FormatDiskOn(d.device, d.record, d.inputs), WriteOutcome::kCommandFailed);
  // A failed command ends with kCommandFailed but leaves the format-write error bit clear, unlike
  // a read-back mismatch.
  EXPECT_EQ(d.record.Errors() & DEVERR_FORMAT_WRITE, 0u);
  EXPECT_EQ(d.device.writes, 2u);
}

TEST(WriteSectorPlan, StopFlagEndsWithoutErrorOrTraffic) {
  test::CapturedOutput output;
  Qd426Disk d;
  d.device.afterWrite = [](uint32_t n) {
    // The hook runs before the third write is stored, so that write still completes, but its
    // read-back and everything after are skipped: 3 writes, 2 reads.
    if (n == 3) g_stopFlag = 1;
  };
  EXPECT_EQ(FormatDiskOn(d.device, d.record, d.inputs), WriteOutcome::kStopped);
  // Cleared before the checks so that the global flag cannot stop later tests even if an
  // expectation here fails.
  g_stopFlag = 0;
  EXPECT_EQ(d.record.Errors(), 0u);
  EXPECT_EQ(d.device.writes, 3u);
  EXPECT_EQ(d.device.reads, 2u);
}

TEST(PlanDiskFormat, UnusablePlanWritesNothing) {
  Qd426Disk d;
  // A zero bound gives a plan with nothing to write; the call still returns kDone, and only the
  // error bit reports it.
  d.record.partitionBound1 = 0;
  EXPECT_EQ(FormatDiskOn(d.device, d.record, d.inputs), WriteOutcome::kDone);
  EXPECT_EQ(d.record.Errors(), uint32_t{DEVERR_FORMAT_WRITE});
  EXPECT_EQ(d.device.writes, 0u);
}

TEST(PlanDiskFormat, BlankVolumeIdWritesNoLabelEntry) {
  Qd426Disk d;
  std::memset(d.inputs.options.volumeId, ' ', 11);
  const DiskFormatPlan blank = PlanDiskFormat(d.record, d.inputs);
  std::memcpy(d.inputs.options.volumeId, "X\xCC\xCC\xCC\xCC\xCC\xCC\xCC\xCC\xCC\xCC", 11);
  const DiskFormatPlan labelled = PlanDiskFormat(d.record, d.inputs);
  // A non-blank volume ID adds exactly one write, the label directory entry, at the end of the
  // plan.
  ASSERT_EQ(labelled.writes.size(), blank.writes.size() + 1);
  // The label is blank-padded where the field holds unset bytes.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(labelled.writes.back().head.data()), 11),
            "X          ");
  // Byte 11 of a directory entry is its attribute; 0x08 marks a volume label.
  EXPECT_EQ(labelled.writes.back().head[11], 0x08);
}

TEST(PlanDiskFormat, Fat32BootRegionAndBackup) {
  Qd426Disk d;
  d.record.usableBlocksPerZone = 1000;
  d.record.zonesPerChip = 40;  // 1.28 GB
  d.inputs.fatType = 3;
  const DiskFormatPlan plan = PlanDiskFormat(d.record, d.inputs);
  ASSERT_FALSE(plan.refused);
  ASSERT_EQ(plan.volumes[0].layout.type, FatType::kFat32);
  const uint64_t boot = plan.volumes[0].bootLba;
  ASSERT_GE(plan.writes.size(), 3u);
  EXPECT_EQ(plan.writes[1].lba, boot);
  // Boot sector, FSInfo and the third boot-region sector go out as one 3-sector write; the backup
  // at boot + 6 carries the same bytes.
  EXPECT_EQ(plan.writes[1].sectors, 3u);
  EXPECT_EQ(plan.writes[2].lba, boot + 6);
  EXPECT_EQ(plan.writes[2].head, plan.writes[1].head);
  const std::vector<uint8_t>& region = plan.writes[1].head;
  EXPECT_EQ(std::memcmp(region.data() + 512, "RRaA", 4), 0);
  EXPECT_EQ(std::memcmp(region.data() + 512 + 484, "rrAa", 4), 0);
  // Offset 492 of FSInfo is the next-free-cluster hint.
  EXPECT_EQ(region[512 + 492], 3);
  // Set A: the third sector is zero with the boot signature.
  EXPECT_EQ(region[1024], 0);
  EXPECT_EQ(region[1024 + 510], 0x55);
  EXPECT_EQ(std::memcmp(region.data() + 82, "FAT32   ", 8), 0);
}

}  // namespace
}  // namespace trevik
