// The CopyFiles steps over disk images formatted by our own Format step:
// area checks, the size check, the copy into each area's volume and the CD
// image written into the Autorun area.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "devlink/device_record.h"
#include "devlink/stop_flag.h"
#include "diskfmt/format/format_plan.h"
#include "diskfmt/format/format_policy.h"
#include "diskfmt/format/format_steps.h"
#include "diskfmt/sector_device.h"
#include "diskfmt/steps/autorun_area.h"
#include "diskfmt/steps/copy_files.h"
#include "params/device_param_record.h"
#include "tests/fat_copy/fat_tools.h"
#include "tests/support/test_support.h"

namespace trevik {
namespace {

namespace fs = std::filesystem;
using test::Tree;

// The string keeps the asked length even when the file is shorter; the bytes not read stay zero.
std::string ReadBytes(const std::string& path, uint64_t offset, uint64_t length) {
  std::ifstream in(path, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(offset));
  std::string s(length, '\0');
  in.read(s.data(), static_cast<std::streamsize>(length));
  return s;
}

// One chip, one zone of 1000 usable blocks of `stride` sectors.
void UniformDisk(DeviceRecord& record, uint8_t chip, uint16_t stride, uint16_t bound1, uint16_t bound2) {
  // Usable and logical blocks are equal, so no block is held back, and the capacity is in sectors:
  // 1000 × stride.
  record.chipCode = chip;
  record.sectorSize = 512;
  record.usableBlocksPerZone = 1000;
  record.logicalBlocksPerZone = 1000;
  record.blockStride = stride;
  record.zonesPerChip = 1;
  record.chipCount = 1;
  record.partitionBound1 = bound1;
  record.partitionBound2 = bound2;
  record.capacity = 1000u * stride;
}

class CopyStepsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Zeroing the parameters leaves every area option off until a test turns one on.
    std::memset(&params_, 0, sizeof params_);
    // With a VolumeID the root holds the label entry that the boot sector's
    // label stands for, as fsck.fat expects.
    std::memcpy(params_.VolumeID, "USB DISK   ", 11);
    image_ = tmp_.File("disk.img");
  }
  void TearDown() override { g_stopFlag = 0; }

  // A disk of 1000 flash blocks of `stride` sectors with one chip and zone.
  void MakeDisk(uint8_t chip, uint16_t stride, uint16_t bound1, uint16_t bound2) {
    UniformDisk(record_, chip, stride, bound1, bound2);
    { std::ofstream touch(image_); }
    // An image of all zeros, capacity × 512 bytes, with no boot sector until Format runs.
    fs::resize_file(image_, uint64_t{record_.capacity} * 512);
  }
  // A fixed time and label keep the formatted image the same from run to run; any formatting error
  // ends the test at once.
  void Format(uint8_t fatType) {
    FormatInputs in;
    in.fatType = fatType;
    std::memcpy(in.bootLabel, "USB DISK   ", 11);
    in.options = FormatOptionsOf(params_);
    in.policy = PolicyForFormatFatVolume(record_.chipCode);
    in.timeSeconds = 1700000000;
    ImageFileSectorDevice device(image_);
    ASSERT_EQ(FormatDiskOn(device, record_, in), WriteOutcome::kDone);
    ASSERT_EQ(record_.Errors(), 0u);
  }
  void Run() {
    ImageFileSectorDevice device(image_);
    // The copy plan comes from the same record and parameters as the format, with no info values.
    RunCopyFiles(device, record_, params_, PlanCopyFiles(record_, params_, std::nullopt));
  }
  std::string Source(const std::string& name, const Tree& tree) {
    std::string path = tmp_.File(name);
    test::WriteTree(path, tree);
    return path;
  }
  // fsck.fat and mcopy on the volume whose boot sector is at `bootLba`.
  Tree Volume(uint64_t bootLba) {
    std::string report;
    EXPECT_TRUE(test::FsckClean(image_, bootLba, &report)) << report;
    // The output folder is named by the boot sector's place, so two volumes of one disk land in
    // different folders.
    std::string out = tmp_.File("out" + std::to_string(bootLba));
    fs::create_directories(out);
    EXPECT_TRUE(test::CopyOut(image_, bootLba, out));
    return test::ReadTree(out);
  }

  test::TempFolder tmp_;
  std::string image_;
  DeviceRecord record_;
  DeviceParamRecord params_;
};

TEST_F(CopyStepsTest, OurFormatterTakesTheAwkwardTreeOnFat16AndFat32) {
  Tree tree = test::AwkwardNameTree();
  // Each pass clears the record and rebuilds the image, so the FAT16 and FAT32 passes share
  // nothing but the source tree.
  for (uint8_t fatType : {2, 3}) {
    record_.Clear(0);
    MakeDisk(0x81, 128, 0xFFFF, 0);
    params_.Pub1Option = '1';
    std::string source = Source("tree", tree);
    SetFieldText(params_.Pub1Folder, source, ' ');
    // The size check compares this declared size, not the files on disk.
    params_.pub1Bytes = test::TotalBytes(tree);
    Format(fatType);
    Run();
    EXPECT_EQ(record_.Errors(), 0u);
    EXPECT_EQ(record_.phase.load(), PHASE_COPY_FILES);
    EXPECT_EQ(record_.percent.load(), 100u);
    // Our formatter puts the volume's boot sector at sector 32, and the awkward names must come
    // back as mtools shows them.
    EXPECT_EQ(test::TreeDifference(test::AsMtoolsShows(test::ReadTree(source)), test::AsMtoolsShows(Volume(32))), "")
        << "FAT type " << int{fatType};
  }
}

TEST_F(CopyStepsTest, SourceAsLargeAsTheVolumeFailsBeforeCopying) {
  MakeDisk(0x81, 64, 0xFFFF, 0);
  params_.Pub1Option = '1';
  SetFieldText(params_.Pub1Folder, Source("src", {{"a.txt", "a"}}), ' ');
  Format(2);
  uint32_t total = 0;
  // The 16-bit total at offset 19 is used unless it is 0, in which case the 32-bit total at offset
  // 32 holds the count.
  std::string boot = ReadBytes(image_, 32 * 512, 512);
  std::memcpy(&total, boot.data() + 19, 2);
  if (total == 0) std::memcpy(&total, boot.data() + 32, 4);
  // The declared size equals the whole volume, though the source holds only one byte.
  params_.pub1Bytes = uint64_t{total} * 512;
  // The boot region, both FATs, the root and the first data clusters.
  std::string before = ReadBytes(image_, 0, 1 << 20);
  Run();
  EXPECT_EQ(record_.Errors(), DEVERR_COPY_SIZE);
  EXPECT_EQ(record_.percent.load(), 0u);
  // The check fails before any write, so the first MiB (boot region, FATs, root and first
  // clusters) is unchanged and percent stays 0.
  EXPECT_TRUE(ReadBytes(image_, 0, 1 << 20) == before);

  // The flags are cleared so the second Errors() shows only the second run; one byte less than the
  // volume passes the check.
  record_.errorFlags = 0;
  params_.pub1Bytes -= 1;
  Run();
  EXPECT_EQ(record_.Errors(), 0u);
}

TEST_F(CopyStepsTest, UnformattedDiskIsNoDiskFormat) {
  MakeDisk(0x81, 64, 0xFFFF, 0);
  params_.Pub1Option = '1';
  SetFieldText(params_.Pub1Folder, Source("src", {{"a.txt", "a"}}), ' ');
  // The image is still all zeros, so no boot sector is found.
  Run();
  EXPECT_EQ(record_.Errors(), DEVERR_DISK_FORMAT);
}

class AutorunTest : public CopyStepsTest {
 protected:
  // A QD421 disk of 1000 blocks of 128 sectors whose Autorun area starts at
  // block 500.
  void MakeAutorunDisk(bool cdfsOnly) {
    // With a stride of 128, the Autorun area starts at sector 500 × 128 = 64000.
    MakeDisk(0x12, 128, 500, 0);
    params_.AutorunOption = '1';
    params_.CDFSOnly = cdfsOnly ? '1' : '0';
    Format(2);
  }
  std::string Image(size_t bytes) {
    std::string data(bytes, '\0');
    // The pattern shifts every 509 bytes, so a sector written at the wrong place or out of order
    // does not match.
    for (size_t i = 0; i < bytes; ++i) data[i] = static_cast<char>(i * 13 + i / 509);
    std::string path = tmp_.File("cd.iso");
    std::ofstream(path, std::ios::binary) << data;
    SetFieldText(params_.ISOFile, path, ' ');
    params_.isoFileBytes = bytes;
    return data;
  }
};

TEST_F(AutorunTest, FolderGoesIntoTheSecondHalfAndTheImageToTheAreaStart) {
  MakeAutorunDisk(false);
  Tree tree{{"autorun.inf", "[autorun]"}, {"setup/Installer Program.exe", std::string(70000, 'x')}};
  std::string source = Source("iso", tree);
  SetFieldText(params_.ISOFolder, source, ' ');
  params_.isoFolderBytes = test::TotalBytes(tree);
  // 3 × 65536 + 1000 = 197608 bytes need 386 sectors, or 197632 bytes, so the last sector carries
  // 24 bytes of zeros.
  std::string data = Image(3 * 65536 + 1000);
  Run();
  EXPECT_EQ(record_.Errors(), 0u);
  EXPECT_EQ(record_.percent.load(), 100u);
  uint64_t area = 500 * 128;
  std::string written = ReadBytes(image_, area * 512, 3 * 65536 + 1024);
  EXPECT_TRUE(written.substr(0, data.size()) == data);
  EXPECT_TRUE(written.substr(data.size()) == std::string(24, '\0'));  // padded to a whole sector

  uint64_t half = *AutorunHalfBase(record_);
  // 64000 + (128000 − 64000) / 2 = 96000, the same base the plan test expects for this disk.
  EXPECT_EQ(half, area + (1000 * 128 - area) / 2);
  // The half volume starts with its own master boot record (start 63).
  EXPECT_EQ(test::TreeDifference(test::AsMtoolsShows(test::ReadTree(source)), test::AsMtoolsShows(Volume(half + 63))),
            "");
}

TEST_F(AutorunTest, ImageOfWholeSectorsTakesExactlyItsSectors) {
  MakeAutorunDisk(true);
  uint64_t area = 500 * 128;
  {
    std::fstream f(image_, std::ios::in | std::ios::out | std::ios::binary);
    // The marker sits in the sector just after a 256-sector image; it must survive, so no write
    // runs past the image.
    f.seekp(static_cast<std::streamoff>((area + 256) * 512));
    f << std::string(512, '\x5A');
  }
  std::string data = Image(256 * 512);
  Run();
  EXPECT_EQ(record_.Errors(), 0u);
  EXPECT_TRUE(ReadBytes(image_, area * 512, data.size()) == data);
  EXPECT_TRUE(ReadBytes(image_, (area + 256) * 512, 512) == std::string(512, '\x5A'));
}

TEST_F(AutorunTest, ImageLargerThanItsAreaLeavesTheFatHalfAlone) {
  MakeAutorunDisk(false);
  uint64_t half = *AutorunHalfBase(record_);
  std::string before = ReadBytes(image_, half * 512, (uint64_t{record_.capacity} - half) * 512);
  // The image is one byte larger than the space between the area start and the FAT half.
  Image((half - 500 * 128) * 512 + 1);
  Run();
  EXPECT_EQ(record_.Errors(), DEVERR_COPY_FAILED);
  // The copy fails with DEVERR_COPY_FAILED, yet progress still ends at 100.
  EXPECT_EQ(record_.percent.load(), 100u);
  EXPECT_TRUE(ReadBytes(image_, half * 512, (uint64_t{record_.capacity} - half) * 512) == before);
}

TEST_F(AutorunTest, StopFlagSendsNothingAndSetsNoError) {
  MakeAutorunDisk(true);
  Image(65536);
  const uint64_t area = 500 * 128 * 512;
  std::string before = ReadBytes(image_, area, 65536);
  // The flag is raised before the run: the area keeps its bytes and no error is set.
  g_stopFlag = 1;
  Run();
  EXPECT_EQ(record_.Errors(), 0u);
  EXPECT_TRUE(ReadBytes(image_, area, 65536) == before);
}

}  // namespace
}  // namespace trevik

namespace trevik {
namespace {

// Which volumes each family's step visits, from the same plan as its Format step.
struct PlanCase {
  const char* what;
  uint8_t chip;
  uint16_t bound1, bound2;
  std::function<void(DeviceParamRecord&)> options;
  std::optional<InfoPlanValues> info;
  // Visits must come in this order; the base is the volume's first sector, for example 400 × 128 =
  // 51200 for a bound of 400.
  std::vector<std::pair<AreaKind, uint64_t>> visits;  // kind and base
  // Whether the plan names an image file to write into the Autorun area.
  bool image;
};

TEST(PlanCopyFilesTest, VisitsTheVolumesOfTheFormatStepInOrder) {
  const PlanCase cases[] = {
      {"QD426 Public Area I only", 0x81, 0xFFFF, 0, [](DeviceParamRecord& p) { p.Pub1Option = '1'; },
       std::nullopt, {{AreaKind::kPublic1, 0}}, false},
      {"QD426 Security Area without Public Area I folder", 0x81, 600, 400,
       [](DeviceParamRecord& p) { p.SecOption = '1'; }, std::nullopt,
       {{AreaKind::kPublic1, 0}, {AreaKind::kSecurity, 400 * 128}}, false},
      {"QD426 never writes an image", 0x81, 600, 0,
       [](DeviceParamRecord& p) { p.AutorunOption = '1'; }, std::nullopt, {{AreaKind::kPublic1, 0}}, false},
      {"QD421 Autorun folder in the second half", 0x12, 500, 0,
       [](DeviceParamRecord& p) { p.AutorunOption = '1'; }, std::nullopt,
       {{AreaKind::kPublic1, 0}, {AreaKind::kAutorunHalf, 500 * 128 + 250 * 128}}, true},
      {"QD421 CDFS only", 0x12, 500, 0,
       [](DeviceParamRecord& p) { p.AutorunOption = '1', p.CDFSOnly = '1'; }, std::nullopt,
       {{AreaKind::kPublic1, 0}}, true},
      {"QD427 with the Autorun area on LUN 0", 0x21, 600, 400,
       [](DeviceParamRecord& p) { p.LUN0Autorun = '1', p.SecOption = '1'; }, InfoPlanValues{600, 400, 0},
       {{AreaKind::kSecurity, 400 * 128}}, false},
      {"JQM-UFD Autorun instead of Public Area II", 0x71, 600, 0,
       [](DeviceParamRecord& p) { p.Pub2Option = '0', p.AutorunOption = '1'; }, std::nullopt,
       {{AreaKind::kPublic1, 0}}, true},
  };
  for (const PlanCase& c : cases) {
    DeviceRecord record;
    UniformDisk(record, c.chip, 128, c.bound1, c.bound2);
    DeviceParamRecord p;
    std::memset(&p, 0, sizeof p);
    // Every folder and image field names a path, so only the options and the chip decide what the
    // plan visits.
    for (auto* field : {p.Pub1Folder, p.SecFolder, p.Pub2Folder, p.ISOFolder, p.ISOFile})
      SetFieldText(field, 260, "/src", ' ');
    c.options(p);
    CopyFilesPlan plan = PlanCopyFiles(record, p, c.info);
    std::vector<std::pair<AreaKind, uint64_t>> visits;
    for (const CopyVisit& v : plan.visits) visits.emplace_back(v.kind, v.base);
    EXPECT_EQ(visits, c.visits) << c.what;
    // An empty imagePath means the plan writes no image.
    EXPECT_EQ(!plan.imagePath.empty(), c.image) << c.what;
  }
}

}  // namespace
}  // namespace trevik
