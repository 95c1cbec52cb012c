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
  static const char* const kImage[] = {"NoImage", "Image", "MissingImage", "TooLargeImage"};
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

}  // namespace
}  // namespace trevik::test
