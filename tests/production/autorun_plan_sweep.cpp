// The cross product of the plan rows extended by the Autorun Area: every
// combination of the area rows, with AutorunOption, CDFSOnly and the CD
// image (none, present, missing, one byte larger than its area), on QD421
// with and without a hidden area, QD427 and JQM-UFD (CDFSOnly on QD421
// alone), and QD426 beside them where it shows that it has no Autorun Area,
// through whole Starts. A combination no disk can carry is refused before any command
// changes a disk; every other one ends "OK", no step refusing the plan the
// pre-check passed, with its bounds, password, hint, files and the image
// byte-identical at its bound, read back from the emulated flash and
// sectors. Where the Security Area is on, DiskType and the password and hint
// take all four pairs; elsewhere they take them in turn.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "tests/production/plan_cross_product.h"

namespace trevik::test {
namespace {

const std::vector<Family> kAllFamilies = {k426, k421, k427, kJqm, k421Plain};
// QD426 has no Autorun Area: one set of Autorun rows shows it ignores them.
const std::vector<Family> kAutorunFamilies = {k421, k427, kJqm, k421Plain};
// CDFSOnly is a QD421 row.
const std::vector<Family> kQd421 = {k421, k421Plain};

// The Autorun rows of one shard and the families they concern.
struct AutorunRows {
  bool autorun;
  bool cdfsOnly;
  Image image;
  const std::vector<Family>* families;
};
const AutorunRows kAutorunRows[] = {
    {false, false, Image::kNone, &kAllFamilies},        {true, false, Image::kNone, &kAllFamilies},
    {true, false, Image::kPresent, &kAutorunFamilies},  {true, false, Image::kMissing, &kAutorunFamilies},
    {true, false, Image::kTooLarge, &kAutorunFamilies}, {true, true, Image::kNone, &kQd421},
    {true, true, Image::kPresent, &kQd421},             {true, true, Image::kMissing, &kQd421},
    {true, true, Image::kTooLarge, &kQd421},
};

class AutorunPlanSweep : public testing::TestWithParam<std::tuple<uint16_t, size_t>> {};

// Each shard takes one Public Area I size and one set of Autorun rows.
TEST_P(AutorunPlanSweep, EveryCombinationIsProducedAsPlannedOrRefusedUntouched) {
  const auto [pub1Mb, autorunIndex] = GetParam();
  const AutorunRows& autorun = kAutorunRows[autorunIndex];
  CrossShard shard;
  ASSERT_TRUE(shard.emu.ok()) << shard.emu.error();
  const int combinations = ForEachAreaRows(pub1Mb, true, [&](Rows r) {
    r.autorun = autorun.autorun, r.cdfsOnly = autorun.cdfsOnly, r.image = autorun.image;
    shard.Run(r, *autorun.families);
    return !HasFatalFailure();
  });
  // Every combination ran, on every family.
  EXPECT_EQ(combinations, 2 * 4 * 2 * 2 * 2 + 2 * 4 * 2 * 2 * 2 * 4);
  EXPECT_EQ(shard.produced + shard.refused, combinations * static_cast<int>(autorun.families->size()));
}

std::string ShardName(const testing::TestParamInfo<std::tuple<uint16_t, size_t>>& info) {
  static const char* const kImage[] = {"NoImage", "Image", "MissingImage", "TooLargeImage", "NearImage"};
  const AutorunRows& a = kAutorunRows[std::get<1>(info.param)];
  const std::string rows = !a.autorun ? "NoAutorun"
                                      : std::string(a.cdfsOnly ? "CdfsOnly" : "Autorun") +
                                            kImage[static_cast<int>(a.image)];
  return "Pub1Blk" + std::to_string(std::get<0>(info.param)) + "_" + rows;
}

INSTANTIATE_TEST_SUITE_P(Shards, AutorunPlanSweep,
                         testing::Combine(testing::Values(uint16_t{0}, uint16_t{10}, kRest),
                                          testing::Range(size_t{0}, std::size(kAutorunRows))),
                         ShardName);

// Fresh disks with factory-bad blocks in their one zone: the pre-check
// counts 1000 blocks before the scans, which leave fewer. Each record
// serves one family here, so the near image is a byte below that family's
// own room on 1000 blocks.
const std::vector<Family> kOnePerRecord = {k421, k427, kJqm};
const std::vector<Family> kHiddenQd421 = {k421};
const AutorunRows kBadBlockRows[] = {
    {false, false, Image::kNone, &kAllFamilies},         {true, false, Image::kNone, &kAllFamilies},
    {true, false, Image::kPresent, &kAutorunFamilies},   {true, false, Image::kNearRoom, &kOnePerRecord},
    {true, true, Image::kNearRoom, &kHiddenQd421},
};
struct BadBlocks {
  const char* name;
  const char* line;
};
const BadBlocks kBadBlocks[] = {{"Bad40", "badBlocks = 100-139"}, {"Bad191", "badBlocks = 10-200"}};

class AutorunPlanSweepOnBadBlocks : public testing::TestWithParam<std::tuple<size_t, uint16_t, size_t>> {};

// Every combination on fresh disks with bad blocks is produced as planned or
// refused untouched as on disks without; a disk given the near image is
// refused after its erase, and the message names its port, the image and the
// rows. Those refusals are counted and named.
TEST_P(AutorunPlanSweepOnBadBlocks, AStepThatRefusesAfterTheEraseSaysWhatDidNotFit) {
  const auto [badIndex, pub1Mb, rowsIndex] = GetParam();
  const AutorunRows& autorun = kBadBlockRows[rowsIndex];
  CrossShard shard;
  shard.diskLine = kBadBlocks[badIndex].line;
  ASSERT_TRUE(shard.emu.ok()) << shard.emu.error();
  int nearProduced = 0;
  const int combinations = ForEachAreaRows(pub1Mb, false, [&](Rows r) {
    r.autorun = autorun.autorun, r.cdfsOnly = autorun.cdfsOnly, r.image = autorun.image;
    for (Family f : *autorun.families) nearProduced += r.image == Image::kNearRoom && Expect(r, f).image;
    shard.Run(r, *autorun.families);
    return !HasFatalFailure();
  });
  EXPECT_EQ(combinations, 2 * 4 * 2 * 2 * 2 * 2);
  EXPECT_EQ(shard.produced + shard.refused, combinations * static_cast<int>(autorun.families->size()));
  // Every disk given the near image that the pre-check passed was refused
  // after its erase, with its message.
  EXPECT_EQ(static_cast<int>(shard.afterErase.size()), nearProduced);
  // Behind Public Area I of 10 MB every family has an Autorun Area.
  if (autorun.image == Image::kNearRoom && pub1Mb == 10) EXPECT_GT(nearProduced, 0);
  std::string named;
  for (const std::string& line : shard.afterErase) named += "\n  " + line;
  std::printf("%zu refusals after the erase, each with its message:%s\n", shard.afterErase.size(), named.c_str());
}

std::string BadBlockShardName(const testing::TestParamInfo<std::tuple<size_t, uint16_t, size_t>>& info) {
  static const char* const kImage[] = {"NoImage", "Image", "MissingImage", "TooLargeImage", "NearImage"};
  const AutorunRows& a = kBadBlockRows[std::get<2>(info.param)];
  const std::string rows = !a.autorun ? "NoAutorun"
                                      : std::string(a.cdfsOnly ? "CdfsOnly" : "Autorun") +
                                            kImage[static_cast<int>(a.image)];
  return std::string(kBadBlocks[std::get<0>(info.param)].name) + "_Pub1Blk" + std::to_string(std::get<1>(info.param)) +
         "_" + rows;
}

INSTANTIATE_TEST_SUITE_P(Shards, AutorunPlanSweepOnBadBlocks,
                         testing::Combine(testing::Range(size_t{0}, std::size(kBadBlocks)),
                                          testing::Values(uint16_t{0}, uint16_t{10}, kRest),
                                          testing::Range(size_t{0}, std::size(kBadBlockRows))),
                         BadBlockShardName);

// A VolumeID no FAT volume label can hold refuses every combination before
// any command changes a disk, and the message names it.
struct LabelRows {
  const char* name;
  const char* volumeId;
};
const LabelRows kLabels[] = {{"NonAscii", "Caf\xe9 \xc4ND"}, {"Asterisk", "DISK*1"}, {"LeadingBlank", " DISK"}};

class AutorunPlanSweepWithLabels : public testing::TestWithParam<std::tuple<size_t, size_t>> {};

TEST_P(AutorunPlanSweepWithLabels, EveryCombinationIsRefusedNamingTheLabel) {
  const auto [labelIndex, rowsIndex] = GetParam();
  const AutorunRows& autorun = kAutorunRows[rowsIndex];
  CrossShard shard;
  shard.volumeId = kLabels[labelIndex].volumeId;
  ASSERT_TRUE(shard.emu.ok()) << shard.emu.error();
  const int combinations = ForEachAreaRows(10, false, [&](Rows r) {
    r.autorun = autorun.autorun, r.cdfsOnly = autorun.cdfsOnly, r.image = autorun.image;
    shard.Run(r, *autorun.families);
    return !HasFatalFailure();
  });
  EXPECT_EQ(combinations, 2 * 4 * 2 * 2 * 2 * 2);
  EXPECT_EQ(shard.produced, 0);
  EXPECT_EQ(shard.refused, combinations * static_cast<int>(autorun.families->size()));
}

INSTANTIATE_TEST_SUITE_P(Shards, AutorunPlanSweepWithLabels,
                         testing::Combine(testing::Range(size_t{0}, std::size(kLabels)), testing::Values(size_t{0}, size_t{2})),
                         [](const testing::TestParamInfo<std::tuple<size_t, size_t>>& info) {
                           return std::string(kLabels[std::get<0>(info.param)].name) +
                                  (std::get<1>(info.param) == 0 ? "_NoAutorun" : "_AutorunImage");
                         });

}  // namespace
}  // namespace trevik::test
