// Every Public Area I size the sheet accepts, in whole megabytes from 1 MB
// to the disk's size, with Public Area II behind it, planned by each
// family's formatter as the Start pre-check bounds it: every size formats.
// The volumes at the FAT size boundary (a FAT that just holds every cluster,
// or that took one sector more because the size formula fell short), and
// the smallest and the largest, are written into in-memory images and read
// back with fsck.fat.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "devlink/device_record.h"
#include "diskfmt/format/format_plan.h"
#include "diskfmt/format/format_policy.h"
#include "diskfmt/format/format_steps.h"
#include "params/device_param_record.h"
#include "params/precheck/start_precheck.h"
#include "tests/fat_format/image_tools.h"

namespace trevik {
namespace {

constexpr uint16_t kBlockSectors = 256;
constexpr uint32_t kDiskMb = 8000;  // 1000 blocks a zone, 16 zones, 4 chips
constexpr size_t kFsckBatch = 64;
constexpr int64_t kBoundaryEntries = 2;

struct Family {
  const char* name;
  uint8_t chipCode;
  FormatPolicy policy;
  DeviceParamRecord* params;
};

std::vector<Family> Families() {
  return {{"QD426", 0x80, PolicyForFormatFatVolume(0x80), &g_param426},
          {"QD421", 0x12, PolicyForFormatFatVolume(0x12), &g_param421},
          {"QD427", 0x21, PolicyForFormatFatVolume427(), &g_param427},
          {"JQM-UFD", 0x70, PolicyForFormatFatVolumeJQMUFD(), &g_paramJQMUFD}};
}

void SetDisk(DeviceRecord& r, uint8_t chipCode) {
  r.chipCode = chipCode;
  r.sectorSize = 512;
  r.usableBlocksPerZone = 1000;
  r.logicalBlocksPerZone = 1000;
  r.blockStride = kBlockSectors;
  r.chipCount = 4;
  r.zonesPerChip = 16;
}

DeviceParamRecord Areas(char diskType, char fileSystem, uint16_t pub1Mb) {
  DeviceParamRecord p;
  std::memset(&p, 0, sizeof p);
  p.DiskType = diskType;
  p.FileSystem = fileSystem;
  p.Pub1Option = '1';
  p.Pub2Option = pub1Mb == 0xFFFF ? '0' : '1';
  p.Pub1Blk = pub1Mb;
  std::memset(p.VolumeID, ' ', sizeof p.VolumeID);
  std::memcpy(p.VolumeID, "SWEEP", 5);
  return p;
}

// What the QD427 info-block writer stores for this plan: the bounds, with a
// Security bound of 0 written as 0xFFFF when Public Area I has no bound.
InfoPlanValues InfoValuesOf(const DeviceRecord& r) {
  const uint16_t b2 = r.partitionBound2 != 0 ? r.partitionBound2 : r.partitionBound1 == 0xFFFF ? 0xFFFF : 0;
  return {r.partitionBound1, b2, r.partitionBound3};
}

uint32_t EntryBits(FatType type) { return type == FatType::kFat12 ? 12 : type == FatType::kFat16 ? 16 : 32; }

// FAT entries the volume's FAT holds beyond its clusters and the two reserved entries.
int64_t SpareEntries(const VolumeLayout& v) {
  return int64_t{v.sectorsPerFat} * 512 * 8 / EntryBits(v.type) - int64_t{v.clusters} - 2;
}

// A volume image in memory, for fsck.fat to open through /proc.
class MemoryVolume {
 public:
  MemoryVolume(const DiskFormatPlan& plan, const PlannedVolume& v, std::string label) : label_(std::move(label)) {
    fd_ = ::memfd_create("volume", MFD_CLOEXEC);
    const uint64_t sectors = v.layout.totalSectors;
    ok_ = fd_ >= 0 && ::ftruncate(fd_, static_cast<off_t>(sectors * 512)) == 0;
    // Sectors past each write's head are zero, as a fresh image already is.
    for (const SectorWrite& w : plan.writes) {
      if (w.lba < v.bootLba || w.lba >= v.bootLba + sectors || w.head.empty()) continue;
      const off_t at = static_cast<off_t>((w.lba - v.bootLba) * 512);
      ok_ = ok_ && ::pwrite(fd_, w.head.data(), w.head.size(), at) == static_cast<ssize_t>(w.head.size());
    }
  }
  ~MemoryVolume() {
    if (fd_ >= 0) ::close(fd_);
  }
  MemoryVolume(const MemoryVolume&) = delete;
  MemoryVolume& operator=(const MemoryVolume&) = delete;

  bool ok() const { return ok_; }
  const std::string& label() const { return label_; }
  std::string Path() const { return "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(fd_); }

 private:
  int fd_ = -1;
  bool ok_ = false;
  std::string label_;
};

void CheckBatch(std::vector<std::unique_ptr<MemoryVolume>>& batch) {
  std::vector<std::string> paths;
  for (const auto& v : batch) paths.push_back(v->Path());
  const std::vector<std::string> problems = test::FsckProblemsOfEach(paths);
  for (size_t i = 0; i < batch.size(); ++i) EXPECT_EQ(problems[i], "") << batch[i]->label();
  batch.clear();
}

TEST(SizeSweep, EveryPublicAreaSizeFormatsAndPassesFsck) {
  std::vector<std::unique_ptr<MemoryVolume>> batch;
  size_t tight = 0;
  for (const Family& family : Families()) {
    for (char diskType : {'0', '1'}) {
      for (char fileSystem : {'0', '1'}) {
        for (uint32_t mb = 1; mb <= kDiskMb; ++mb) {
          const uint16_t pub1 = mb == kDiskMb ? 0xFFFF : static_cast<uint16_t>(mb);  // the whole disk alone
          DeviceRecord record;
          SetDisk(record, family.chipCode);
          DeviceParamRecord params = Areas(diskType, fileSystem, pub1);
          const std::string what = std::string(family.name) + (diskType == '1' ? " Fixed" : " Removable") +
                                   (fileSystem == '1' ? " FAT32 " : " FAT ") + std::to_string(mb) + " MB";
          ASSERT_EQ(PreCheckDevice(record, params), 1) << what;
          FormatInputs in;
          in.fatType = static_cast<uint8_t>(fileSystem - 0x2E);
          BootLabelOf(params.VolumeID, sizeof params.VolumeID, in.bootLabel);
          in.options = FormatOptionsOf(params);
          in.policy = family.policy;
          if (family.policy.firstVolume == FirstVolumeRule::kInfoBlock) in.info = InfoValuesOf(record);
          in.timeSeconds = 1700000000;
          const DiskFormatPlan plan = PlanDiskFormat(record, in);
          ASSERT_FALSE(plan.refused) << what << ": volume " << plan.volumes.size() + 1 << " cannot be laid out";
          ASSERT_EQ(plan.volumes.size(), pub1 == 0xFFFF ? 1u : 2u) << what;
          for (size_t i = 0; i < plan.volumes.size(); ++i) {
            const VolumeLayout& v = plan.volumes[i].layout;
            ASSERT_GE(SpareEntries(v), 0) << what << ": volume " << i + 1 << " has a FAT too small";
            // At the boundary the FAT either just holds every cluster or
            // took one sector more because the size formula fell short.
            const int64_t perSector = 512 * 8 / EntryBits(v.type), spare = SpareEntries(v);
            const bool isTight = spare < kBoundaryEntries || (spare < perSector && spare >= perSector - kBoundaryEntries);
            tight += isTight;
            if (!isTight && mb != 1 && mb != kDiskMb) continue;
            batch.push_back(std::make_unique<MemoryVolume>(plan, plan.volumes[i], what + " volume " + std::to_string(i + 1)));
            ASSERT_TRUE(batch.back()->ok()) << what;
            if (batch.size() == kFsckBatch) CheckBatch(batch);
          }
        }
      }
    }
  }
  CheckBatch(batch);
  EXPECT_GT(tight, 0u) << "no size met the FAT size boundary";
}

}  // namespace
}  // namespace trevik
