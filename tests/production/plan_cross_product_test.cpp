// Every combination of the rows that decide a disk's partition plan, on one
// small backed disk of each family, through a whole Start: a combination no
// disk can carry as asked is refused before any command changes a disk, with
// a message that names its rows; every other one ends "OK" with the info
// block's Security Area bound, password and hint as planned and each source
// folder's file in the volume of its own area, read back from the emulated
// flash and sectors. DiskType and the password and hint decide no area; they
// take their four pairs in turn over the combinations of the other rows.
#include <gtest/gtest.h>

#include <vector>

#include "tests/production/plan_cross_product.h"

namespace trevik::test {
namespace {

class PlanCrossProduct : public testing::TestWithParam<uint16_t> {};

// Each shard takes one Public Area I size; together they cover the product.
TEST_P(PlanCrossProduct, EveryCombinationIsProducedAsPlannedOrRefusedUntouched) {
  CrossShard shard;
  ASSERT_TRUE(shard.emu.ok()) << shard.emu.error();
  const int combinations = ForEachAreaRows(GetParam(), false, [&](const Rows& r) {
    shard.Run(r, {k426, k421, k427, kJqm});
    return !HasFatalFailure();
  });
  // Every combination ran, on every family.
  EXPECT_EQ(combinations, 2 * 4 * 2 * 2 * 2 * 2);
  EXPECT_EQ(shard.produced + shard.refused, combinations * 4);
}

INSTANTIATE_TEST_SUITE_P(Pub1Blk, PlanCrossProduct, testing::Values(uint16_t{0}, uint16_t{10}, kRest),
                         [](const testing::TestParamInfo<uint16_t>& info) { return std::to_string(info.param); });

}  // namespace
}  // namespace trevik::test
