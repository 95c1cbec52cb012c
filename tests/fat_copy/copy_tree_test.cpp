// Trees of awkward names and sizes copied into volumes made by mkfs.fat:
// fsck.fat must find nothing to mend and mtools must copy the same tree back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "devlink/device_record.h"
#include "diskfmt/copy/fat_copier.h"
#include "diskfmt/sector_device.h"
#include "tests/fat_copy/fat_tools.h"
#include "tests/support/test_support.h"

namespace trevik {
namespace {

using test::Tree;

std::string Bytes(size_t n, char seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(seed + i * 7 + i / 251);
  return s;
}

Tree NameTable() {
  Tree t;
  t["readme.txt"] = "plain 8.3 in small letters";
  t["mixed/ReadMe.txt"] = "mixed case";
  t["abcdefghij.kl"] = "13 characters";
  t["abcdefghijklmnopqrstuvwxyz"] = "26 characters";
  t[std::string(251, 'n') + ".txt"] = "255 characters";
  t["caf\xC3\xA9-cr\xC3\xA8me.txt"] = "accented";
  t["\xE6\x96\x87\xE4\xBB\xB6\xE5\x90\x8D.txt"] = "CJK";
  t["\xF0\x9F\x98\x80 smile.txt"] = "emoji";
  t[".hidden"] = "leading dot";
  t["a+b"] = "plus";
  t["semi;colon name.txt"] = "semicolon and blank";
  t["archive.tar.gz"] = "two dots";
  t["UPPER.TXT"] = "plain 8.3 in capitals";
  t["empty/"] = "";
  t["zero.bin"] = "";
  for (size_t size : {1, 511, 512, 513, 2047, 2048, 2049, 4095, 4096, 4097, 65535, 65536, 65537})
    t["sizes/s" + std::to_string(size) + ".bin"] = Bytes(size, static_cast<char>(size));
  std::string deep = "deep";
  for (int i = 1; i < 50; ++i) deep += "/level" + std::to_string(i);
  t[deep + "/bottom.txt"] = "depth 50";
  for (int i = 0; i < 70; ++i) t["many/long file name number " + std::to_string(i) + ".txt"] = std::to_string(i);
  return t;
}

uint64_t TotalBytes(const Tree& tree) {
  uint64_t total = 0;
  for (const auto& [path, contents] : tree) total += contents.size();
  return total;
}

struct VolumeKind {
  const char* name;
  uint64_t imageSectors;
  uint64_t offset;
  uint64_t volumeSectors;
  const char* mkfsOptions;
};

class CopyTreeTest : public ::testing::TestWithParam<VolumeKind> {};

TEST_P(CopyTreeTest, CopiesTheTreeThatFsckAndMtoolsAccept) {
  const VolumeKind& kind = GetParam();
  test::TempFolder tmp;
  std::string image = tmp.File("disk.img");
  std::string source = tmp.File("source");
  std::string out = tmp.File("out");
  std::filesystem::create_directories(out);
  Tree tree = NameTable();
  test::WriteTree(source, tree);
  { std::ofstream touch(image); }
  ASSERT_TRUE(test::MakeFatImage(image, kind.imageSectors, kind.offset, kind.volumeSectors, kind.mkfsOptions));

  DeviceRecord record;
  uint64_t copied = 0;
  {
    ImageFileSectorDevice device(image);
    CopyFilesToFatPartition(device, kCopyWholeFolder, kind.offset, {&copied, TotalBytes(tree)}, source, "", &record);
  }
  EXPECT_EQ(record.Errors(), 0u);
  EXPECT_EQ(copied, TotalBytes(tree));
  EXPECT_EQ(record.percent.load(), 100u);

  std::string report;
  EXPECT_TRUE(test::FsckClean(image, kind.offset, &report)) << report;
  ASSERT_TRUE(test::CopyOut(image, kind.offset, out));
  EXPECT_EQ(test::TreeDifference(test::AsMtoolsShows(test::ReadTree(source)),
                                 test::AsMtoolsShows(test::ReadTree(out))),
            "");
}

INSTANTIATE_TEST_SUITE_P(
    MkfsVolumes, CopyTreeTest,
    ::testing::Values(VolumeKind{"Fat12", 8192, 0, 8192, "-F 12 -s 4"},
                      VolumeKind{"Fat16Partitioned", 65600, 63, 65536, "-F 16 -s 4"},
                      VolumeKind{"Fat16Sectors2048", 65536, 0, 65536, "-F 16 -S 2048 -s 1"},
                      VolumeKind{"Fat32OneSectorClusters", 90000, 32, 89952, "-F 32 -s 1"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace trevik
