// Trees of awkward names and sizes copied into volumes made by mkfs.fat:
// fsck.fat must find nothing to mend and mtools must copy the same tree back.
#include <gtest/gtest.h>

#include <filesystem>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include "devlink/device_record.h"
#include "diskfmt/copy/fat_copier.h"
#include "diskfmt/sector_device.h"
#include "tests/fat_copy/fat_tools.h"
#include "tests/support/test_support.h"

namespace trevik {
namespace {

using test::Tree;


// The volume's boot sector lies `offset` sectors into an image of imageSectors, and the volume
// spans volumeSectors.
struct VolumeKind {
  const char* name;
  uint64_t imageSectors;
  uint64_t offset;
  uint64_t volumeSectors;
  const char* mkfsOptions;
};
// A failing case names itself in the log by its name.
void PrintTo(const VolumeKind& c, std::ostream* out) { *out << c.name; }

// FAT32: FSInfo's free count is the one fsck.fat counts ("used/total clusters").
void ExpectFsInfoFreeCount(const std::string& image, uint64_t offset, const std::string& report) {
  std::ifstream in(image, std::ios::binary);
  std::vector<char> boot(512);
  in.seekg(static_cast<std::streamoff>(offset * 512));
  in.read(boot.data(), 512);
  // Only a FAT32 boot sector has "FAT32" at offset 82, so FAT12 and FAT16 volumes skip the check.
  if (std::string(boot.data() + 82, 5) != "FAT32") return;
  uint16_t bytesPerSector, fsInfo;
  std::memcpy(&bytesPerSector, boot.data() + 11, 2);
  std::memcpy(&fsInfo, boot.data() + 48, 2);
  uint32_t free = 0;
  // The sector number at offset 48 locates the FSInfo sector, whose free-cluster count sits at
  // byte 488.
  in.seekg(static_cast<std::streamoff>(offset * 512 + uint64_t{fsInfo} * bytesPerSector + 488));
  in.read(reinterpret_cast<char*>(&free), 4);
  // The last ", used/total clusters" phrase of the fsck.fat report gives the counts; free must
  // equal total − used.
  size_t slash = report.rfind(" clusters");
  size_t start = report.rfind(", ", slash);
  ASSERT_NE(slash, std::string::npos);
  unsigned used = 0, total = 0;
  ASSERT_EQ(std::sscanf(report.c_str() + start + 2, "%u/%u", &used, &total), 2);
  EXPECT_EQ(free, total - used);
}

class CopyTreeTest : public ::testing::TestWithParam<VolumeKind> {};

TEST_P(CopyTreeTest, CopiesTheTreeThatFsckAndMtoolsAccept) {
  const VolumeKind& kind = GetParam();
  test::TempFolder tmp;
  std::string image = tmp.File("disk.img");
  std::string source = tmp.File("source");
  std::string out = tmp.File("out");
  std::filesystem::create_directories(out);
  Tree tree = test::AwkwardNameTree();
  test::WriteTree(source, tree);
  { std::ofstream touch(image); }
  ASSERT_TRUE(test::MakeFatImage(image, kind.imageSectors, kind.offset, kind.volumeSectors, kind.mkfsOptions));

  DeviceRecord record;
  uint64_t copied = 0;
  {
    ImageFileSectorDevice device(image);
    // The second value here is the tree's total, and with it the record's percent must reach 100.
    CopyFilesToFatPartition(device, kCopyWholeFolder, kind.offset, {&copied, test::TotalBytes(tree)}, source, "", &record);
  }
  EXPECT_EQ(record.Errors(), 0u);
  EXPECT_EQ(copied, test::TotalBytes(tree));
  EXPECT_EQ(record.percent.load(), 100u);

  std::string report;
  EXPECT_TRUE(test::FsckClean(image, kind.offset, &report)) << report;
  ExpectFsInfoFreeCount(image, kind.offset, report);
  ASSERT_TRUE(test::CopyOut(image, kind.offset, out));
  EXPECT_EQ(test::TreeDifference(test::AsMtoolsShows(test::ReadTree(source)),
                                 test::AsMtoolsShows(test::ReadTree(out))),
            "");
}

// The cases cover no offset, a volume at sector 63 inside the image, 2048-byte sectors and FAT32
// one-sector clusters at sector 32. Each image is at least its offset plus its volume, for example
// 63 + 65536 = 65599 ≤ 65600.
INSTANTIATE_TEST_SUITE_P(
    MkfsVolumes, CopyTreeTest,
    ::testing::Values(VolumeKind{"Fat12", 8192, 0, 8192, "-F 12 -s 4"},
                      VolumeKind{"Fat16Partitioned", 65600, 63, 65536, "-F 16 -s 4"},
                      VolumeKind{"Fat16Sectors2048", 65536, 0, 65536, "-F 16 -S 2048 -s 1"},
                      VolumeKind{"Fat32OneSectorClusters", 90000, 32, 89952, "-F 32 -s 1"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace trevik
