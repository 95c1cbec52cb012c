#include "diskfmt/format/volume_layout.h"

#include <gtest/gtest.h>

namespace trevik {
namespace {

TEST(GetSectorsPerCluster, Fat32TableAndFat16Doubling) {
  struct Case { uint8_t type; uint32_t sectors; uint32_t max; uint8_t spc; };
  const Case cases[] = {
      {3, 66600, 0, 0},         {3, 66601, 0, 1},        {3, 532480, 0, 1},
      {3, 532481, 0, 8},        {3, 16777216, 0, 8},     {3, 16777217, 0, 16},
      {3, 33554433, 0, 32},     {3, 67108865, 0, 64},    {2, 65526, 65526, 1},
      {2, 65527, 65526, 2},     {2, 8387328, 65526, 128}, {2, 8387329, 65526, 0},
      {2, 16774656, 65526, 0},  {2, 16774657, 65526, 255}, {1, 4085, 4085, 1},
      {1, 4086, 4085, 2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GetSectorsPerCluster(c.type, c.sectors, 512, c.max), c.spc) << c.sectors;
}

VolumeRequest Request(uint8_t fatType, uint32_t start = 0, bool mbr = false) {
  VolumeRequest r;
  r.fatType = fatType;
  r.startOffset = start;
  r.hasMbr = mbr;
  return r;
}

// The type a volume ends with, and the cluster count every reader sees.
TEST(PlanVolumeLayout, TypeFollowsTheClusterCount) {
  struct Case { int64_t sectors; uint8_t requested; FatType type; };
  const Case cases[] = {
      {2048, 2, FatType::kFat12},      // 1 MB Security Area: 1,984 clusters as FAT16
      {4096, 2, FatType::kFat12},      // 2 MB: 4,016 clusters
      {8192, 2, FatType::kFat16},
      {66600, 3, FatType::kFat16},     // the FAT32 table has no cluster size here
      {66608, 3, FatType::kFat16},     // FAT32 rounding would leave 65,512 clusters
      {70000, 3, FatType::kFat32},
      {8387328, 2, FatType::kFat16},   // the largest FAT16 volume
      {8387329, 2, FatType::kFat32},   // FAT16 asked for, too large for its clusters
      {4085, 0, FatType::kFat12},
      {4086, 0, FatType::kFat12},      // automatic FAT16, too few clusters
      {65526, 0, FatType::kFat16},
      {65527, 0, FatType::kFat16},     // automatic FAT32, too few clusters
  };
  for (const Case& c : cases) {
    auto v = PlanVolumeLayout(c.sectors, Request(c.requested));
    ASSERT_TRUE(v) << c.sectors;
    EXPECT_EQ(v->type, c.type) << c.sectors;
    EXPECT_EQ(FatTypeOfClusterCount(v->clusters), v->type) << c.sectors;
  }
}

TEST(PlanVolumeLayout, RefusesWhatNoFatHolds) {
  EXPECT_FALSE(PlanVolumeLayout(16774657, Request(2)));  // FAT16 past 64 KB clusters
  EXPECT_FALSE(PlanVolumeLayout(0, Request(2)));
  EXPECT_FALSE(PlanVolumeLayout(-5, Request(3)));
  EXPECT_FALSE(PlanVolumeLayout(40, Request(2)));        // no room for one cluster
  EXPECT_TRUE(PlanVolumeLayout(16774656, Request(2)));   // becomes FAT32
}

// The chip codes whose cluster size is forced to 1 byte count FAT16 clusters
// against half the limit; past 64 KB clusters there they still get the full
// limit's answer: FAT16, FAT32, or the refusal above 256 x 65,526 sectors.
TEST(PlanVolumeLayout, HalfLimitFallsBackToTheFullLimit) {
  struct Case { int64_t sectors; std::optional<FatType> type; };
  const Case cases[] = {
      {4193664, FatType::kFat16},    // 128 x 32,763: the half limit's largest
      {8192000, FatType::kFat16},    // 4 GB: 128-sector clusters of the full limit
      {16384000, FatType::kFat32},   // 8 GB: no FAT16 cluster size at all
      {16774657, std::nullopt},
  };
  for (const Case& c : cases) {
    VolumeRequest r = Request(2);
    r.clusterBytes = 1;
    auto v = PlanVolumeLayout(c.sectors, r);
    ASSERT_EQ(v.has_value(), c.type.has_value()) << c.sectors;
    if (v) {
      EXPECT_EQ(v->type, *c.type) << c.sectors;
    }
  }
}

TEST(PlanVolumeLayout, ReservedSectorsAndFatSizes) {
  // 256 MB removable disk behind a 32-sector track.
  auto v = PlanVolumeLayout(523744, Request(2, 32, true));
  ASSERT_TRUE(v);
  EXPECT_EQ(v->type, FatType::kFat16);
  EXPECT_EQ(v->sectorsPerCluster, 8);
  EXPECT_EQ(v->reservedSectors, 32);
  EXPECT_EQ(v->sectorsPerFat, 256u);
  EXPECT_EQ(v->clusters, 65396u);

  auto small = PlanVolumeLayout(60000, Request(2, 32, true));
  ASSERT_TRUE(small);
  EXPECT_EQ(small->reservedSectors, 8);
  EXPECT_EQ(PlanVolumeLayout(60000, Request(2, 63, true))->reservedSectors, 1);
  EXPECT_EQ(PlanVolumeLayout(60000, Request(2))->reservedSectors, 16);

  VolumeRequest setA = Request(3);
  setA.templateSet = fat::TemplateSet::kA;
  EXPECT_EQ(PlanVolumeLayout(2995713, setA)->reservedSectors, 16);
  setA.hasMbr = true;
  EXPECT_EQ(PlanVolumeLayout(2995713, setA)->reservedSectors, 32);
  EXPECT_EQ(PlanVolumeLayout(2995713, setA)->sectorsPerFat % 16, 0u);

  VolumeRequest plain = Request(3);
  plain.rounding = FatRounding::kNone;
  EXPECT_EQ(PlanVolumeLayout(2995713, plain)->sectorsPerFat, (2995713u - 32 + 1024) / 1025);
}

TEST(PlanVolumeLayout, FlashUnitRounding) {
  VolumeRequest r = Request(2, 32, true);
  r.flashFlags = 0x10;
  for (int64_t sectors : {60000, 500000}) {
    auto v = PlanVolumeLayout(sectors, r);
    ASSERT_TRUE(v);
    const uint32_t unit = (480 - v->reservedSectors - 32) / 2;
    EXPECT_EQ(v->sectorsPerFat % unit, 0u) << sectors;
  }
}

TEST(PlanVolumeLayout, ClusterSizeBelowOneSectorIsAutomatic) {
  VolumeRequest r = Request(3);
  r.clusterBytes = 2;
  auto v = PlanVolumeLayout(1000000, r);
  ASSERT_TRUE(v);
  EXPECT_EQ(v->sectorsPerCluster, 8);
  r.clusterBytes = 32768;
  EXPECT_EQ(PlanVolumeLayout(4000000, r)->sectorsPerCluster, 64);
}

}  // namespace
}  // namespace trevik
