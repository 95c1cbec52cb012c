// A fixed tree copied into a volume of our own Format step at a fixed time
// gives the volume the copier has always made, byte for byte: a change in
// how entries and data reach the disk must not change one byte of it. The
// host's time stamps of the tree are the only bytes that differ from one
// making of it to the next; they are cleared in every directory entry
// before the volume is hashed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "devlink/device_record.h"
#include "diskfmt/format/format_plan.h"
#include "diskfmt/format/format_policy.h"
#include "diskfmt/format/format_steps.h"
#include "diskfmt/sector_device.h"
#include "diskfmt/steps/copy_files.h"
#include "params/device_param_record.h"
#include "tests/fat_copy/fat_tools.h"
#include "tests/support/test_support.h"

namespace trevik {
namespace {

namespace fs = std::filesystem;
using test::Tree;

// Contents that depend on the path and size alone.
std::string Pattern(const std::string& path, size_t size) {
  uint32_t seed = 2166136261u;
  for (unsigned char c : path) seed = (seed ^ c) * 16777619u;
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 131 + seed) >> 3);
  return s;
}

// 8.3 names in capitals and small letters, long and mixed-case names, empty
// files and folders, sizes around sectors, clusters of 512 to 4096 bytes and
// the 64 KiB a command moves, and folders of more entries than a cluster.
Tree FixedTree() {
  Tree t;
  auto file = [&](const std::string& path, size_t size) { t[path] = Pattern(path, size); };
  file("README.TXT", 700);
  file("notes.txt", 0);
  file("ReadMe.md", 12);
  file("A long file name.txt", 4096);
  file("exactly13.txt", 513);
  t["empty/"] = "";
  for (size_t size : {1, 511, 512, 513, 1023, 1024, 1025, 4095, 4096, 4097, 65535, 65536, 65537, 200000})
    file("SIZES/S" + std::to_string(size) + ".BIN", size);
  file("SIZES/ZERO.BIN", 0);
  for (int i = 0; i < 40; ++i) file("SHORT/F" + std::to_string(i) + ".DAT", 97u * i);
  for (int i = 0; i < 40; ++i) file("Long names/file with a long name " + std::to_string(i) + ".dat", 301u * i);
  for (int i = 0; i < 6; ++i) file("Long names/Deeper folder/in/" + std::to_string(i) + " more.bin", 4096u * i);
  return t;
}

uint16_t U16(const std::string& b, size_t at) { return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8; }
uint32_t U32(const std::string& b, size_t at) { return U16(b, at) | uint32_t{U16(b, at + 2)} << 16; }

// Clears the time and date fields of every entry of every directory of the
// FAT16 or FAT32 volume whose boot sector is at byte `boot` of `image`.
class TimeClearer {
 public:
  TimeClearer(std::string& image, size_t boot) : image_(image), boot_(boot) {
    bytesPerSector_ = U16(image, boot + 11);
    clusterBytes_ = bytesPerSector_ * static_cast<uint8_t>(image[boot + 13]);
    const uint32_t reserved = U16(image, boot + 14);
    const uint32_t fats = static_cast<uint8_t>(image[boot + 16]);
    const uint32_t rootEntries = U16(image, boot + 17);
    const uint32_t perFat = U16(image, boot + 22) ? U16(image, boot + 22) : U32(image, boot + 36);
    fat32_ = U16(image, boot + 22) == 0;
    fat_ = boot + size_t{reserved} * bytesPerSector_;
    const size_t rootStart = fat_ + size_t{fats} * perFat * bytesPerSector_;
    const size_t rootBytes = size_t{rootEntries} * 32;
    data_ = rootStart + (rootBytes + bytesPerSector_ - 1) / bytesPerSector_ * bytesPerSector_;
    if (fat32_)
      ClearFolder(U32(image, boot + 44));
    else
      ClearEntries(rootStart, rootBytes);
  }

 private:
  uint32_t Next(uint32_t cluster) const {
    return fat32_ ? U32(image_, fat_ + size_t{cluster} * 4) & 0x0FFFFFFF : U16(image_, fat_ + size_t{cluster} * 2);
  }
  bool IsEnd(uint32_t cluster) const { return cluster < 2 || cluster >= (fat32_ ? 0x0FFFFFF8u : 0xFFF8u); }

  void ClearFolder(uint32_t cluster) {
    for (uint32_t hops = 0; !IsEnd(cluster) && hops < 1000000; cluster = Next(cluster), ++hops)
      if (!ClearEntries(data_ + size_t{cluster - 2} * clusterBytes_, clusterBytes_)) return;
  }
  // False at the end of the folder.
  bool ClearEntries(size_t at, size_t bytes) {
    for (size_t e = at; e < at + bytes; e += 32) {
      const auto first = static_cast<uint8_t>(image_[e]);
      const auto attributes = static_cast<uint8_t>(image_[e + 11]);
      if (first == 0) return false;
      if (first == 0xE5 || attributes == 0x0F) continue;
      std::memset(&image_[e + 13], 0, 7);  // creation time and date, access date
      std::memset(&image_[e + 22], 0, 4);  // write time and date
      if ((attributes & 0x10) && first != '.')
        ClearFolder(U16(image_, e + 26) | uint32_t{U16(image_, e + 20)} << 16);
    }
    return true;
  }

  std::string& image_;
  size_t boot_;
  uint32_t bytesPerSector_ = 0, clusterBytes_ = 0;
  bool fat32_ = false;
  size_t fat_ = 0, data_ = 0;
};

std::string Fnv1a64(const std::string& bytes) {
  uint64_t h = 14695981039346656037ull;
  for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
  return text;
}

struct SameVolumeCase {
  const char* name;
  uint8_t fatType;
  uint16_t stride;  // sectors per flash block of a disk of 1000 blocks
  const char* hash;  // FNV-1a, 64 bits, of the disk with its times cleared
};
void PrintTo(const SameVolumeCase& c, std::ostream* out) { *out << c.name; }

class SameVolumeTest : public ::testing::TestWithParam<SameVolumeCase> {};

TEST_P(SameVolumeTest, AFixedTreeGivesTheVolumeItAlwaysGave) {
  const SameVolumeCase& c = GetParam();
  test::TempFolder tmp;
  const Tree tree = FixedTree();
  const std::string source = tmp.File("tree");
  test::WriteTree(source, tree);
  const std::string image = tmp.File("disk.img");

  DeviceRecord record;
  record.chipCode = 0x81;
  record.sectorSize = 512;
  record.usableBlocksPerZone = 1000;
  record.logicalBlocksPerZone = 1000;
  record.blockStride = c.stride;
  record.zonesPerChip = 1;
  record.chipCount = 1;
  record.partitionBound1 = 0xFFFF;
  record.capacity = 1000u * c.stride;
  DeviceParamRecord params;
  std::memset(&params, 0, sizeof params);
  std::memcpy(params.VolumeID, "FIXED TREE ", 11);  // the root's label entry and the boot sector's label
  params.Pub1Option = '1';
  SetFieldText(params.Pub1Folder, source, ' ');
  params.pub1Bytes = test::TotalBytes(tree);
  { std::ofstream touch(image); }
  fs::resize_file(image, uint64_t{record.capacity} * 512);
  {
    ImageFileSectorDevice device(image);
    FormatInputs in;
    in.fatType = c.fatType;
    std::memcpy(in.bootLabel, params.VolumeID, 11);
    in.options = FormatOptionsOf(params);
    in.policy = PolicyForFormatFatVolume(record.chipCode);
    in.timeSeconds = 1700000000;
    ASSERT_EQ(FormatDiskOn(device, record, in), WriteOutcome::kDone);
    RunCopyFiles(device, record, params, PlanCopyFiles(record, params, std::nullopt));
  }
  EXPECT_EQ(record.Errors(), 0u);
  EXPECT_EQ(record.percent.load(), 100u);

  std::string report;
  EXPECT_TRUE(test::FsckClean(image, 32, &report)) << report;
  const std::string out = tmp.File("out");
  fs::create_directories(out);
  ASSERT_TRUE(test::CopyOut(image, 32, out));
  EXPECT_EQ(test::TreeDifference(test::AsMtoolsShows(test::ReadTree(source)), test::AsMtoolsShows(test::ReadTree(out))), "");

  std::string bytes(fs::file_size(image), '\0');
  std::ifstream(image, std::ios::binary).read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  TimeClearer(bytes, 32 * 512);
  EXPECT_EQ(Fnv1a64(bytes), c.hash);
}

INSTANTIATE_TEST_SUITE_P(
    OurVolumes, SameVolumeTest,
    ::testing::Values(SameVolumeCase{"Fat16TwoSectorClusters", 2, 128, "3b83a0ad1f196bb5"},
                      SameVolumeCase{"Fat16FourSectorClusters", 2, 140, "133cb97cd3205054"},
                      SameVolumeCase{"Fat32OneSectorClusters", 3, 128, "79b2e573f56909a8"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace trevik
