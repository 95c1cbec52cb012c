/*
 * Checks the planning functions of the FAT format path without a device. PlanFormatAreas turns a
 * DeviceRecord's three partition bounds, the family options and a policy into an ordered list of
 * areas. PlanMbrGeometry picks a partition start, head count and length for a disk size, and
 * BuildMasterBootRecord writes that geometry into a sector. The area cases all use 64-sector
 * blocks on a 262,144-sector disk, so each expected sector count is a block bound times 64.
 */
#include "diskfmt/format/area_plan.h"

#include <gtest/gtest.h>

#include "devlink/device_record.h"
#include "diskfmt/format/mbr_geometry.h"

namespace trevik {
namespace {

constexpr uint16_t kNone = 0xFFFF;

struct Layout {
  AreaKind kind;
  int64_t base, sectors;
};

// One table row: b1, b2 and b3 become partitionBound1..3, refused is the expected plan.refused,
// and areas is the expected list in order (empty for refused rows).
struct Case {
  const char* name;
  uint8_t chip;
  uint16_t b1, b2, b3;
  FamilyFormatOptions options;
  bool refused;
  std::vector<Layout> areas;
};

// Builds family options from single-character flags as the rows use them ('0' or '1'); pub1Blk and
// cdfsOnly default to 0 and '0'.
FamilyFormatOptions Options(char sec, char pub2, char autorun, uint16_t pub1Blk = 0,
                            char cdfs = '0') {
  FamilyFormatOptions o;
  o.secOption = sec;
  o.pub2Option = pub2;
  o.autorunOption = autorun;
  o.pub1Blk = pub1Blk;
  o.cdfsOnly = cdfs;
  return o;
}

// Disks of 4096 blocks of 64 sectors (D = 262,144).
TEST(PlanFormatAreas, AreasOfThePartitionPlan) {
  using K = AreaKind;
  const Case cases[] = {
      {"whole disk", 0x12, kNone, 0, 0, Options('0', '0', '0'), false, {{K::kPublic1, 0, 262144}}},
      {"public one bounded", 0x12, 1024, 0, 0, Options('0', '0', '0'), false,
       {{K::kPublic1, 0, 65536}}},
      {"bound past the disk", 0x12, 5000, 0, 0, Options('0', '0', '0'), true, {}},
      {"bound zero", 0x12, 0, 0, 0, Options('0', '0', '0'), true, {}},
      {"security then public two", 0x12, 1200, 1024, 0, Options('1', '1', '0'), false,
       {{K::kPublic1, 0, 65536}, {K::kSecurity, 65536, 11264}, {K::kPublic2, 76800, 185344}}},
      {"security to the end", 0x12, kNone, 1024, 0, Options('1', '0', '0', 32), false,
       {{K::kPublic1, 0, 65536}, {K::kSecurity, 65536, 196608}}},
      {"public one longer than its area", 0x12, kNone, 1024, 0, Options('1', '0', '0', 40), true,
       {}},
      // A bound of 0xFFFF is no base: Public Area II is left out.
      {"public two without a bound", 0x12, kNone, 0, 0, Options('0', '1', '0'), false,
       {{K::kPublic1, 0, 262144}}},
      {"hidden blocks", 0x16, 1024, 0, 64, Options('0', '0', '0'), false,
       {{K::kPublic1, 0, 61440}}},
      {"autorun half", 0x12, 1024, 0, 0, Options('0', '0', '1'), false,
       {{K::kPublic1, 0, 65536}, {K::kAutorunHalf, 65536 + 98304, 98304}}},
      {"autorun of a CD-only disk", 0x12, 1024, 0, 0, Options('0', '0', '1', 0, '1'), false,
       {{K::kPublic1, 0, 65536}}},
      {"autorun area keeps public two out", 0x12, 1024, 0, 0, Options('0', '1', '1'), false,
       {{K::kPublic1, 0, 65536}}},
      {"qd426 has no autorun area rule", 0x82, 1024, 0, 0, Options('0', '1', '1'), false,
       {{K::kPublic1, 0, 65536}, {K::kPublic2, 65536, 196608}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeviceRecord r;
    r.chipCode = c.chip;
    r.blockStride = 64;
    r.partitionBound1 = c.b1;
    r.partitionBound2 = c.b2;
    r.partitionBound3 = c.b3;
    // The disk size is given directly and no info values are passed, which is the non-QD427 path;
    // the policy follows the row's chip code.
    AreaPlan plan =
        PlanFormatAreas(r, c.options, PolicyForFormatFatVolume(c.chip), 262144, std::nullopt);
    EXPECT_EQ(plan.refused, c.refused);
    // ASSERT rather than EXPECT so the loop below never indexes past a shorter plan.
    ASSERT_EQ(plan.areas.size(), c.areas.size());
    for (size_t i = 0; i < c.areas.size(); ++i) {
      EXPECT_EQ(plan.areas[i].kind, c.areas[i].kind) << i;
      EXPECT_EQ(plan.areas[i].base, c.areas[i].base) << i;
      EXPECT_EQ(plan.areas[i].sectors, c.areas[i].sectors) << i;
    }
  }
}

TEST(PlanFormatAreas, Qd427FirstVolumeFromTheInfoBlock) {
  struct InfoCase {
    InfoPlanValues info;
    char lun0Autorun;
    uint16_t secBlk;
    int64_t firstSectors;  // 0: no Public Area I
    bool security;
  };
  // {1200, 1024, 0} gives 32 × 2048 = 65,536 sectors, the pub1Blk of 32 megabytes. {100, kNone,
  // 64} gives the whole disk less 64 blocks of 64 sectors. All-zero info gives a Security Area
  // with secBlk 4 but none with secBlk 0.
  const InfoCase cases[] = {
      {{0, 0, 0}, '0', 4, 0, true},
      {{0, 0, 0}, '0', 0, 0, false},
      {{100, kNone, 64}, '0', 0, 262144 - 64 * 64, true},
      {{64, kNone, 64}, '0', 0, 0, false},
      {{1200, 1024, 0}, '0', 0, 32 * 2048, true},
      {{1024, 1024, 1024}, '0', 0, 0, false},
      {{1200, 1024, 1024}, '0', 0, 0, true},
      {{1200, 1024, 0}, '1', 0, 0, true},  // single-volume autorun: no Public Area I
  };
  for (const InfoCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.info.i1) + "/" + std::to_string(c.info.i2) + "/" +
                 std::to_string(c.info.i3) + " " + c.lun0Autorun);
    DeviceRecord r;
    r.chipCode = 0x21;
    r.blockStride = 64;
    r.partitionBound1 = kNone;  // Security Area: the last 4,096 sectors
    r.partitionBound2 = 4032;
    FamilyFormatOptions o = Options('1', '0', '0', 32);
    o.lun0Autorun = c.lun0Autorun;
    o.secBlk = c.secBlk;
    AreaPlan plan = PlanFormatAreas(r, o, PolicyForFormatFatVolume427(), 262144, c.info);
    EXPECT_FALSE(plan.refused);
    size_t next = 0;
    if (c.firstSectors) {
      ASSERT_GT(plan.areas.size(), next);
      EXPECT_EQ(plan.areas[next].kind, AreaKind::kPublic1);
      EXPECT_EQ(plan.areas[next++].sectors, c.firstSectors);
    }
    // A plan that ends before next counts as having no Security Area.
    EXPECT_EQ(plan.areas.size() > next && plan.areas[next].kind == AreaKind::kSecurity,
              c.security);
  }
}

// Set A ends the partition on a cylinder boundary, set B runs it to the last sector. For 524,288
// removable sectors, A gives 32 + 523,744 = 1023 cylinders × 16 heads × 32 sectors, and B gives 32
// + 524,256 = 524,288. For 3,000,000 fixed sectors, A gives 63 + 2,995,713 = 743 × 64 × 63.
TEST(PlanMbrGeometry, RowsOfTheGeometryTable) {
  using fat::TemplateSet;
  struct Case { int64_t s; DiskKind kind; TemplateSet set; uint32_t start, heads, length; };
  const Case cases[] = {
      {524288, DiskKind::kRemovable, TemplateSet::kA, 32, 16, 523744},
      {524288, DiskKind::kRemovable, TemplateSet::kB, 32, 16, 524256},
      {524288, DiskKind::kFixed, TemplateSet::kA, 63, 16, 523089},
      {3000000, DiskKind::kFixed, TemplateSet::kA, 63, 64, 2995713},
      {3000000, DiskKind::kFixed, TemplateSet::kB, 63, 255, 2999937},
      {3000000, DiskKind::kRemovable, TemplateSet::kA, 63, 64, 2995713},
      {1500000, DiskKind::kFixed, TemplateSet::kA, 63, 32, 1497825},
      {20000000, DiskKind::kFixed, TemplateSet::kA, 63, 255, 19968732},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.s);
    auto g = PlanMbrGeometry(c.s, c.kind, c.set);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->start, c.start);
    EXPECT_EQ(g->heads, c.heads);
    EXPECT_EQ(g->partitionSectors, c.length);
    EXPECT_LE(g->start + g->partitionSectors, c.s);
  }
}

TEST(PlanMbrGeometry, TooSmallForOneCylinderIsRefused) {
  // The smallest fixed set-A disk accepted is 2,016 sectors; one fewer is refused.
  EXPECT_FALSE(PlanMbrGeometry(2015, DiskKind::kFixed, fat::TemplateSet::kA));
  EXPECT_TRUE(PlanMbrGeometry(2016, DiskKind::kFixed, fat::TemplateSet::kA));
  EXPECT_FALSE(PlanMbrGeometry(1023, DiskKind::kRemovable, fat::TemplateSet::kB));
  EXPECT_FALSE(PlanMbrGeometry(-100, DiskKind::kRemovable, fat::TemplateSet::kB));
}

TEST(BuildMasterBootRecord, EndChsAndCylinderLimit) {
  uint8_t mbr[512];
  // Bytes 446 on are the first partition entry: boot flag, type, end head (15 for 16 heads), then
  // the end sector with cylinder bits 8 and 9 in its top two bits, then the cylinder's low byte.
  BuildMasterBootRecord(*PlanMbrGeometry(524288, DiskKind::kRemovable, fat::TemplateSet::kA),
                        fat::TemplateSet::kA, mbr);
  EXPECT_EQ(mbr[446], 0x80);
  EXPECT_EQ(mbr[450], 0x06);
  EXPECT_EQ(mbr[451], 15);
  EXPECT_EQ(mbr[452], 32 | 0xC0);  // cylinder 1022: bits 8-9 set
  EXPECT_EQ(mbr[453], 1022 & 0xFF);
  BuildMasterBootRecord(*PlanMbrGeometry(20000000, DiskKind::kFixed, fat::TemplateSet::kB),
                        fat::TemplateSet::kB, mbr);
  EXPECT_EQ(mbr[452], 63 | 0xC0);  // cylinder 1245 cannot be told: 1023
  EXPECT_EQ(mbr[453], 0xFF);
  EXPECT_NE(mbr[440] | mbr[441] | mbr[442] | mbr[443], 0);  // set B disk signature
}

}  // namespace
}  // namespace trevik
