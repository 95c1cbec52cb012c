// The format steps and the disk-format check on emulated disks, through the
// device commands, checked with fsck.fat, sfdisk and mdir on the disk's
// backing image.
#include <gtest/gtest.h>

#include <cstring>

#include "devlink/device_record.h"
#include "devlink/info_block/usb_info_block.h"
#include "devlink/stop_flag.h"
#include "diskfmt/format/check_disk_format.h"
#include "diskfmt/format/format_steps.h"
#include "params/device_param_record.h"
#include "tests/fat_format/volume_checks.h"
#include "tests/support/emulator_fixture.h"
#include "tests/support/test_support.h"

namespace trevik {
namespace {

// Emulated port 0 with its backing files in a temporary folder; the constructor copies the
// emulated disk's geometry and capacity into the record the format steps read.
struct EmulatedDisk {
  // Declared before emu: members are built in this order, so the folder path exists for the rig
  // text, and destroyed in reverse order.
  test::TempFolder folder;
  test::CapturedOutput output;
  test::EmulatorFixture emu;
  DeviceRecord record;

  explicit EmulatedDisk(const char* controller)
      : emu("[rig]\nbacking = " + folder.path() + "\n[port 0]\ncontroller = " + controller +
            "\npreset = large64\n") {
    const DevLnkEmuDiskInfo info = emu.Info(0);
    record.chipCode = info.chipCode;
    record.sectorSize = info.sectorSize;
    record.flashType = info.flashType;
    record.flashFlags = info.flashFlags;
    record.blockStride = info.blockStride;
    record.zonesPerChip = info.zonesPerChip;
    record.chipCount = info.chipCount;
    record.pageSize = info.pageSize;
    record.logicalBlocksPerZone = info.logicalBlocksPerZone;
    record.usableBlocksPerZone = info.logicalBlocksPerZone;
    record.capacity = info.capacity;
  }

  // The disk leaves the backing folder before the folder goes.
  ~EmulatedDisk() { emu.LoadRig("[port 0]\ncontroller = QD02\nplugged = 0\n"); }

  // Checks the backing image against the plan the step made.
  void CheckImage(const FormatInputs& inputs) {
    // The image is read from the backing file, so the emulator is flushed first; the plan is
    // rebuilt from the inputs the step used.
    ASSERT_TRUE(emu.Flush());
    const DiskFormatPlan plan = PlanDiskFormat(record, inputs);
    ASSERT_FALSE(plan.refused);
    test::CheckFormattedImage(emu.ImagePath(0), plan, inputs.options.volumeId, folder.path(),
                              std::nullopt);
  }
};

// Zeroes the whole record, sets DiskType and FileSystem to '0', and space-pads VolumeID with the
// text, which must fit. It returns the same record so callers can keep changing it.
DeviceParamRecord& FreshParams(DeviceParamRecord& params, const char* volumeId) {
  std::memset(&params, 0, sizeof params);
  params.DiskType = '0';
  params.FileSystem = '0';
  std::memset(params.VolumeID, ' ', sizeof params.VolumeID);
  std::memcpy(params.VolumeID, volumeId, std::strlen(volumeId));
  return params;
}

FormatInputs InputsOf(const DeviceParamRecord& params, const FormatPolicy& policy,
                      const char* bootLabel, size_t labelLength) {
  FormatInputs in;
  // FileSystem is a digit character: '0' (0x30) − 0x2E gives fatType 2.
  in.fatType = static_cast<uint8_t>(params.FileSystem - 0x2E);
  in.options = FormatOptionsOf(params);
  in.policy = policy;
  BootLabelOf(bootLabel, labelLength, in.bootLabel);
  return in;
}

TEST(EmulatedFormat, Qd426AndQd421Disks) {
  for (const char* controller : {"Vtq1", "QD02", "QD12"}) {  // 0x81, 0x12, 0x1C (vendor commands)
    SCOPED_TRACE(controller);
    EmulatedDisk d(controller);
    ASSERT_TRUE(d.emu.ok()) << d.emu.error();
    d.record.partitionBound1 = 0xFFFF;
    DeviceParamRecord& params =
        FreshParams(*ParamRecordForChip(d.record.chipCode), "EMULATED");
    // Same FileSystem conversion as InputsOf, so the step and the rebuilt plan use one FAT type.
    FormatFatVolume(static_cast<uint8_t>(params.FileSystem - 0x2E), 0, "EMULATED", d.record);
    EXPECT_EQ(d.record.Errors(), 0u);
    d.CheckImage(InputsOf(params, PolicyForFormatFatVolume(d.record.chipCode), "EMULATED", 8));

    CheckDiskFormat(d.record);
    EXPECT_EQ(d.record.Errors(), 0u);
    EXPECT_EQ(d.record.phase.load(), PHASE_CHECK_DISK_FORMAT);
    // The label is empty here; only the first volume's total sectors are compared, and the check
    // must have stored that as capacity.
    const FormatInputs in = InputsOf(params, PolicyForFormatFatVolume(d.record.chipCode), "", 0);
    EXPECT_EQ(d.record.capacity, PlanDiskFormat(d.record, in).volumes[0].layout.totalSectors);
  }
}

// Public Area I, Security Area and Public Area II of a fixed QD421 disk.
TEST(EmulatedFormat, MultiAreaQd421Disk) {
  EmulatedDisk d("QD02");
  ASSERT_TRUE(d.emu.ok()) << d.emu.error();
  d.record.partitionBound2 = 400;
  d.record.partitionBound1 = 440;
  DeviceParamRecord& params = FreshParams(g_param421, "AREAS");
  params.DiskType = '1';
  params.SecOption = '1';
  params.Pub2Option = '1';
  FormatFatVolume(2, 0, "AREAS", d.record);
  EXPECT_EQ(d.record.Errors(), 0u);
  const FormatInputs in = InputsOf(params, PolicyForFormatFatVolume(0x12), "AREAS", 5);
  EXPECT_EQ(PlanDiskFormat(d.record, in).volumes.size(), 3u);
  d.CheckImage(in);
}

TEST(EmulatedFormat, JqmUfdTakesItsVolumeIdAsBootLabel) {
  EmulatedDisk d("QD71");
  ASSERT_TRUE(d.emu.ok()) << d.emu.error();
  d.record.partitionBound1 = 0xFFFF;
  DeviceParamRecord& params = FreshParams(g_paramJQMUFD, "JQM");
  params.DiskType = '1';
  FormatFatVolumeJQMUFD(2, 0, params.VolumeID, d.record);
  EXPECT_EQ(d.record.Errors(), 0u);
  d.CheckImage(InputsOf(params, PolicyForFormatFatVolumeJQMUFD(), params.VolumeID, 11));
  // Sector 63 is where this fixed disk's first volume starts; bytes 43 to 53 hold the FAT12/16
  // volume label, padded with spaces.
  const std::vector<uint8_t> boot = d.emu.ReadSectors(0, 63, 1);
  ASSERT_EQ(boot.size(), 512u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(boot.data()) + 43, 11), "JQM        ");
}

// A QD427 info block copy with the three plan values.
std::vector<uint8_t> InfoBlock(uint32_t pageSize, uint16_t i1, uint16_t i2, uint16_t i3) {
  // The bounds are stored little-endian and SetInfoCheckBytes runs last so its check bytes cover
  // them; the rest of the page stays zero.
  std::vector<uint8_t> page(pageSize, 0);
  StartInfoPage(page.data());
  USBInfoBlock& block = InfoBlockOf(page.data());
  StoreLE16(block.areaBound1, i1);
  StoreLE16(block.areaBound2, i2);
  StoreLE16(block.areaBound3, i3);
  SetInfoCheckBytes(page.data());
  return page;
}

TEST(EmulatedFormat, Qd427FromInfoBlockCopyOne) {
  EmulatedDisk d("QD21");  // vendor sector commands
  ASSERT_TRUE(d.emu.ok()) << d.emu.error();
  d.record.partitionBound1 = 0xFFFF;
  DeviceParamRecord& params = FreshParams(g_param427, "QD427");
  params.Pub1Blk = 100;
  // Copy 0 damaged, copy 1 valid: Public Area I of Pub1Blk megabytes.
  std::vector<uint8_t> damaged = InfoBlock(d.record.pageSize, 0xFFFF, 1, 0);
  // A byte changed after the check bytes were set makes copy 0 fail its check, leaving copy 1, one
  // block stride further on.
  damaged[57] = 'M';
  ASSERT_TRUE(d.emu.PokePage(0, 0, damaged));
  ASSERT_TRUE(d.emu.PokePage(0, d.record.blockStride, InfoBlock(d.record.pageSize, 0xFFFF, 1, 0)));
  FormatFatVolume427(2, 0, "QD427", d.record);
  EXPECT_EQ(d.record.Errors(), 0u);
  FormatInputs in = InputsOf(params, PolicyForFormatFatVolume427(), "QD427", 5);
  // The rebuilt plan needs the info values the step read from copy 1.
  in.info = InfoPlanValues{0xFFFF, 1, 0};
  d.CheckImage(in);
  // Pub1Blk 100 megabytes of 512-byte sectors is 100 × 2048 = 204,800.
  EXPECT_EQ(PlanDiskFormat(d.record, in).volumes[0].area.sectors, 100 * 2048);
}

TEST(EmulatedFormat, Qd427WithoutValidInfoBlockWritesNothing) {
  EmulatedDisk d("QD21");
  ASSERT_TRUE(d.emu.ok()) << d.emu.error();
  d.record.partitionBound1 = 0xFFFF;
  FreshParams(g_param427, "QD427");
  // Clearing the trace keeps only the step's own commands, and none may use opcode 0xFD; a missing
  // info block is not an error.
  d.emu.ClearTrace(0);
  FormatFatVolume427(2, 0, "USB DISK", d.record);
  EXPECT_EQ(d.record.Errors(), 0u);
  for (const DevLnkEmuTraceEntry& e : d.emu.Trace(0)) EXPECT_NE(e.opcode, 0xFD) << int(e.sub);
  CheckDiskFormat(d.record);
  EXPECT_EQ(d.record.Errors(), uint32_t{DEVERR_DISK_FORMAT});
}

TEST(EmulatedFormat, FailedWriteLeavesTheCommandBit) {
  EmulatedDisk d("QD02");
  ASSERT_TRUE(d.emu.ok()) << d.emu.error();
  // Reloading the rig adds a fault that fails the third command with opcode 0x2A.
  ASSERT_TRUE(d.emu.LoadRig("[port 0]\ncontroller = QD02\npreset = large64\n"
                            "fault = commandFail opcode=0x2A nth=3\n"));
  d.record.partitionBound1 = 0xFFFF;
  FreshParams(g_param421, "X");
  FormatFatVolume(2, 0, "USB DISK", d.record);
  EXPECT_EQ(d.record.Errors(), uint32_t{DEVERR_COMMAND});
}

}  // namespace
}  // namespace trevik
