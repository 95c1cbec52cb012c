// The commands the copier sends: file data of consecutive clusters leave
// together, in commands of at most 128 sectors.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "devlink/device_record.h"
#include "diskfmt/copy/fat_copier.h"
#include "diskfmt/sector_device.h"
#include "tests/fat_copy/fat_tools.h"
#include "tests/support/test_support.h"

namespace trevik {
namespace {

// An image device that keeps the place and length of every write.
class WriteLog : public SectorDevice {
 public:
  explicit WriteLog(const std::string& path) : image_(path) {}
  uint32_t SectorSize() const override { return image_.SectorSize(); }
  uint64_t SectorCount() const override { return image_.SectorCount(); }
  bool Read(uint64_t lba, uint32_t count, void* buffer) override { return image_.Read(lba, count, buffer); }
  // The command is logged before it is forwarded, so a write the image refuses still appears in
  // the log.
  bool Write(uint64_t lba, uint32_t count, const void* buffer) override {
    writes.push_back({lba, count});
    return image_.Write(lba, count, buffer);
  }
  struct Command {
    uint64_t lba;
    uint32_t count;
  };
  // One entry per Write call, in call order; the test copies it out before the device goes out of
  // scope.
  std::vector<Command> writes;

 private:
  ImageFileSectorDevice image_;
};

TEST(CopyCommandsTest, SmallFilesOfConsecutiveClustersLeaveInCommandsOf128Sectors) {
  test::TempFolder tmp;
  const std::string image = tmp.File("disk.img");
  const std::string source = tmp.File("source");
  test::Tree tree;
  // 64 files of one 4 KiB cluster each, and one of a cluster and a half:
  // 520 sectors of data one after the other.
  for (int i = 0; i < 64; ++i) tree["F" + std::to_string(100 + i) + ".BIN"] = std::string(4096, static_cast<char>(i));
  tree["LAST.BIN"] = std::string(6144, 'z');
  test::WriteTree(source, tree);
  { std::ofstream touch(image); }
  // With 512-byte sectors, `-s 8` gives 4 KiB clusters, so each one-cluster file is 8 sectors and
  // the 64 of them take 512 sectors.
  ASSERT_TRUE(test::MakeFatImage(image, 65536, 0, 65536, "-F 16 -s 8"));

  DeviceRecord record;
  uint64_t copied = 0;
  std::vector<WriteLog::Command> writes;
  {
    WriteLog device(image);
    // Offset 0 puts the volume's boot sector at the image start; an empty list with
    // kCopyWholeFolder takes the whole source folder.
    CopyFilesToFatPartition(device, kCopyWholeFolder, 0, {&copied, 0}, source, "", &record);
    writes = device.writes;
  }
  EXPECT_EQ(record.Errors(), 0u);
  EXPECT_EQ(copied, test::TotalBytes(tree));

  std::ifstream in(image, std::ios::binary);
  uint8_t boot[512];
  in.read(reinterpret_cast<char*>(boot), sizeof boot);
  uint16_t reserved, rootEntries, perFat;
  std::memcpy(&reserved, boot + 14, 2);
  std::memcpy(&rootEntries, boot + 17, 2);
  std::memcpy(&perFat, boot + 22, 2);
  // The data area starts after the reserved sectors, two FATs and the fixed root directory, whose
  // 32-byte entries are counted in 512-byte sectors. For example, 4 reserved, 64 per FAT and 512
  // root entries give 4 + 128 + 32 = 164.
  const uint64_t dataSector = reserved + 2u * perFat + rootEntries * 32u / 512;
  std::vector<std::pair<uint64_t, uint32_t>> data;
  for (const WriteLog::Command& w : writes) {
    // The limit holds for every command, including FAT and directory writes, not only file data.
    EXPECT_LE(w.count, 128u) << "at " << w.lba;
    // Writes below dataSector go to the boot sector, the FATs or the root, so only the ones at or
    // after it carry file data.
    if (w.lba >= dataSector) data.emplace_back(w.lba, w.count);
  }
  // The 512 sectors of one-cluster files go out as four full commands. LAST.BIN's 6144 bytes are
  // 12 sectors, so its last command stops there and the rest of its second cluster is not written.
  const std::vector<std::pair<uint64_t, uint32_t>> expected = {
      {dataSector, 128}, {dataSector + 128, 128}, {dataSector + 256, 128}, {dataSector + 384, 128},
      {dataSector + 512, 12}};
  EXPECT_EQ(data, expected);

  std::string report;
  // Beyond the command shapes, the volume must pass fsck.fat and give back the same tree through
  // mtools.
  EXPECT_TRUE(test::FsckClean(image, 0, &report)) << report;
  const std::string out = tmp.File("out");
  std::filesystem::create_directories(out);
  ASSERT_TRUE(test::CopyOut(image, 0, out));
  EXPECT_EQ(test::TreeDifference(tree, test::ReadTree(out)), "");
}

}  // namespace
}  // namespace trevik
