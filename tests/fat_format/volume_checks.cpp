/*
 * Checks a formatted disk image with outside tools, volume by volume. Each volume's sectors are
 * copied to a scratch file for fsck.fat, while mdir reads the root and label straight from the
 * image. A volume behind a master boot record also has its area copied for sfdisk. When the fill
 * pattern is known, a final pass confirms every planned write stayed inside a volume's area and no
 * other sector changed.
 */
#include "tests/fat_format/volume_checks.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <vector>

#include "diskfmt/format/boot_region.h"
#include "tests/fat_format/image_tools.h"

namespace trevik::test {
namespace {

void CheckVolume(const std::string& image, const PlannedVolume& v, const char volumeId[11],
                 const std::string& scratch) {
  const std::string volume = scratch + ".volume";
  // fsck.fat sees the volume alone, so only [bootLba, bootLba + totalSectors) is exported.
  ExportSectors(image, v.bootLba, v.layout.totalSectors, volume);
  EXPECT_EQ(FsckProblems(volume), "");

  ToolRun listing = ListRoot(image, v.bootLba);
  EXPECT_EQ(listing.exitCode, 0) << listing.output;
  EXPECT_NE(listing.output.find("No files"), std::string::npos) << listing.output;
  char label[11];
  // When NormaliseLabel yields no label, mdir must report none; otherwise it must name the
  // normalised label with trailing blanks cut.
  if (NormaliseLabel(volumeId, 11, label)) {
    std::string text(label, 11);
    text.erase(text.find_last_not_of(' ') + 1);
    EXPECT_NE(listing.output.find("Volume in drive : is " + text), std::string::npos)
        << listing.output;
  } else {
    EXPECT_NE(listing.output.find("has no label"), std::string::npos) << listing.output;
  }

  if (!v.area.mbr) return;
  const std::string area = scratch + ".area";
  ExportSectors(image, static_cast<uint64_t>(v.area.base), static_cast<uint64_t>(v.area.sectors),
                area);
  PartitionInfo p = ReadPartitionTable(area);
  EXPECT_EQ(p.count, 1);
  // sfdisk reads only the exported area, so the start is relative to area.base: a volume at LBA
  // 2080 in an area based at 2048 must start at 32.
  EXPECT_EQ(p.start, v.bootLba - static_cast<uint64_t>(v.area.base));
  EXPECT_EQ(p.size, v.layout.totalSectors);
  EXPECT_EQ(p.type, "6");
  EXPECT_TRUE(p.bootable);
  EXPECT_EQ(p.verified.exitCode, 0) << p.verified.output;
}

void CheckUntouched(const std::string& image, const DiskFormatPlan& plan, uint8_t pattern) {
  struct stat st {};
  ASSERT_EQ(::stat(image.c_str(), &st), 0);
  // One flag per 512-byte sector of the image file, sized from the file rather than from the plan.
  std::vector<bool> written(static_cast<size_t>(st.st_size / 512), false);
  for (const SectorWrite& w : plan.writes) {
    bool inside = false;
    for (const PlannedVolume& v : plan.volumes)
      inside = inside || (static_cast<int64_t>(w.lba) >= v.area.base &&
                          static_cast<int64_t>(w.lba + w.sectors) <= v.area.base + v.area.sectors);
    EXPECT_TRUE(inside) << "write at LBA " << w.lba;
    // Sectors past the image end are not marked, so a write beyond the file cannot index outside
    // the flags.
    for (uint64_t s = w.lba; s < w.lba + w.sectors && s < written.size(); ++s) written[s] = true;
  }
  std::ifstream f(image, std::ios::binary);
  std::vector<char> chunk(1 << 20);
  size_t changed = 0;
  // Each 1 MiB chunk covers 2048 sectors; gcount keeps a short last chunk from counting bytes left
  // over from the previous read.
  for (size_t first = 0; first < written.size(); first += chunk.size() / 512) {
    f.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    const size_t sectors = static_cast<size_t>(f.gcount()) / 512;
    for (size_t i = 0; i < sectors; ++i) {
      if (written[first + i]) continue;
      for (size_t b = 0; b < 512; ++b) changed += static_cast<uint8_t>(chunk[i * 512 + b]) != pattern;
    }
  }
  EXPECT_EQ(changed, 0u) << "bytes changed outside the planned writes";
}

}  // namespace

void CheckFormattedImage(const std::string& image, const DiskFormatPlan& plan,
                         const char volumeId[11], const std::string& workFolder,
                         std::optional<uint8_t> pattern) {
  ASSERT_FALSE(plan.volumes.empty());
  for (size_t i = 0; i < plan.volumes.size(); ++i) {
    SCOPED_TRACE("volume " + std::to_string(i) + " at LBA " +
                 std::to_string(plan.volumes[i].bootLba));
    CheckVolume(image, plan.volumes[i], volumeId, workFolder + "/volume" + std::to_string(i));
  }
  if (pattern) CheckUntouched(image, plan, *pattern);
}

}  // namespace trevik::test
