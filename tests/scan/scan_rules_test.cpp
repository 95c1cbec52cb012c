// The scans' pure rules, without a device: reserves from Tolerance, the
// reserve rule, the budget and its hand-out, multiples of d, block moves,
// the per-chip formula and the multi-plane settings.
#include <gtest/gtest.h>

#include <vector>

#include "engine/scan/plane_rules.h"
#include "engine/scan/tolerance_rules.h"
#include "engine/scan/usable_rules.h"

namespace trevik {
namespace {

using Zones = std::vector<uint16_t>;

// SmallPageReserve is pinned at five Tolerances: 1 and 19 both give R 5 and store 10, while 0
// gives R 8 and 20 and 30 give R 10 and 15, all three with nothing stored.
TEST(ToleranceRules, SmallPageAndLastPageWriteBacks) {
  struct Case {
    int32_t t;
    int32_t r;
    std::optional<int32_t> store;
  };
  for (Case c : {Case{0, 8, {}}, Case{19, 5, 10}, Case{1, 5, 10}, Case{20, 10, {}}, Case{30, 15, {}}}) {
    const Reserve reserve = SmallPageReserve(c.t);
    EXPECT_EQ(reserve.r, c.r) << c.t;
    EXPECT_EQ(reserve.store, c.store) << c.t;
  }
  // The zone rule decides the last-page reserve: under the zone-zero rule Tolerance 15 passes
  // through as R 15 with nothing stored, while under the largest-zone rule R becomes 20 and 20 is
  // stored, even from Tolerance 0.
  EXPECT_EQ(LastPageReserve(15, ZoneRule::kZoneZero).r, 15);
  EXPECT_FALSE(LastPageReserve(15, ZoneRule::kZoneZero).store);
  EXPECT_EQ(LastPageReserve(15, ZoneRule::kLargest).r, 20);
  EXPECT_EQ(LastPageReserve(15, ZoneRule::kLargest).store, 20);
  EXPECT_EQ(LastPageReserve(0, ZoneRule::kLargest).r, 20);
}

// The cases fix the capacity brackets: at Tolerance 0, 2097152 sectors give R 10 and one sector
// more gives 14; at 3000000 sectors the largest-zone rule gives 14 for type 0x57 but 10 for 0x53;
// with the chip flag set, Tolerance moves R between 10 and 13.
TEST(ToleranceRules, HalfZoneBracketsByCapacity) {
  struct Case {
    int32_t t;
    uint32_t capacity;
    bool chip10;
    uint16_t type;
    ZoneRule rule;
    int32_t r;
  };
  const ZoneRule z0 = ZoneRule::kZoneZero, big = ZoneRule::kLargest;
  for (Case c : {
           Case{0, 2097152, false, 0x53, z0, 10}, Case{0, 2097153, false, 0x53, z0, 14},
           Case{27, 2097153, false, 0x53, z0, 14}, Case{28, 2097153, false, 0x53, z0, 14},
           Case{30, 2097153, false, 0x53, z0, 15}, Case{0, 3000000, false, 0x57, big, 14},
           Case{0, 3000000, false, 0x53, big, 10}, Case{28, 5000000, false, 0x53, big, 14},
           Case{28, 5000000, false, 0x53, z0, 14}, Case{24, 5000000, true, 0x53, z0, 12},
           Case{26, 5000000, true, 0x53, big, 13}, Case{21, 8000000, true, 0x53, big, 10},
           Case{19, 8000000, true, 0x53, big, 11}, Case{21, 8000000, true, 0x53, z0, 11},
       }) {
    // The loop has no scoped trace, so the failing case is named by its Tolerance and capacity.
    EXPECT_EQ(HalfZoneReserve(c.t, c.capacity, c.chip10, c.type, c.rule), c.r) << c.t << " " << c.capacity;
  }
  // The Scan Block uses its own table: 12 for every chip at 5,000,000 sectors.
  EXPECT_EQ(ScanBlockHalfZoneReserve(0, 5000000, false, z0), 12);
  // Both rules give the same 12 here.
  EXPECT_EQ(ScanBlockHalfZoneReserve(0, 5000000, false, big), 12);
}

// For type 0x0E, R is the larger of Tolerance and the third argument in these three cases; type
// 0x53 gives 16 at Tolerance 24 and 17 at 25, and type 0x61 gives R 8 while storing 24.
TEST(ToleranceRules, Rules1016And508) {
  EXPECT_EQ(Reserve1016(0, 0x0E, 52).r, 52);
  EXPECT_EQ(Reserve1016(60, 0x0E, 52).r, 60);
  EXPECT_EQ(Reserve1016(0, 0x0E, 50).r, 50);
  EXPECT_EQ(Reserve1016(24, 0x53, 52).r, 16);
  EXPECT_EQ(Reserve1016(25, 0x53, 52).r, 17);
  EXPECT_EQ(Reserve1016(10, 0x61, 52).r, 8);
  EXPECT_EQ(Reserve1016(10, 0x61, 52).store, 24);
  // 508: Tolerance 20 is raised to 24; R 8 unpaired, 4 paired.
  EXPECT_EQ(Reserve508(20, false, false, 1).r, 8);
  EXPECT_EQ(Reserve508(20, false, false, 1).store, 24);
  EXPECT_EQ(Reserve508(20, true, false, 1).r, 4);
  EXPECT_EQ(Reserve508(0, false, true, 2).r, 14);
  // d = 2 rounds R up: 22 / 2 - 0 ... t 30 unpaired gives 11, rounded to 12.
  EXPECT_EQ(Reserve508(30, false, false, 2).r, 12);
  EXPECT_EQ(Reserve508(30, false, false, 1).r, 11);
  // One step of Tolerance moves the half-block reserve by one here: 44 gives 28, 45 gives 29.
  EXPECT_EQ(HalfBlockReserve(44), 28);
  EXPECT_EQ(HalfBlockReserve(45), 29);
  EXPECT_EQ(RaisedHalf(30, 24, 64, 8).r, 24);  // the JQM-UFD paired zones
  // With the same last three arguments, Tolerance 30 gives R 7 and Tolerance 10 gives R 4.
  EXPECT_EQ(RaisedHalf(30, 12, 24, 8).r, 7);
  EXPECT_EQ(RaisedHalf(10, 12, 24, 8).r, 4);
}

// Every row fits usable = (k − max(w, r)) × m: with r 10, k 510 and m 2, a worst count up to 10
// leaves 1000 with no error, 11 leaves 998 and sets 0x80, and w equal to k leaves 0 and sets 0x40
// instead.
TEST(UsableRules, ReserveRuleBoundaries) {
  struct Case {
    int64_t w;
    int32_t r, k, m;
    uint16_t usable;
    uint32_t errors;
  };
  for (Case c : {
           Case{5, 10, 510, 2, 1000, 0}, Case{10, 10, 510, 2, 1000, 0}, Case{11, 10, 510, 2, 998, 0x80},
           Case{509, 10, 510, 2, 2, 0x80}, Case{510, 10, 510, 2, 0, 0x40}, Case{0, 20, 1020, 1, 1000, 0},
           Case{0, 1020, 1020, 1, 0, 0x40},  // a Tolerance of K or more leaves nothing usable
       }) {
    const UsableResult result = ApplyReserveRule(c.w, c.r, c.k, c.m);
    EXPECT_EQ(result.usable, c.usable) << c.w << " " << c.r;
    EXPECT_EQ(result.errors, c.errors) << c.w << " " << c.r;
  }
}

// The budget is 4 × (508 − 8) = 2000 blocks; the round robin places all of them (nothing returned)
// as 501, 501, 498, 500, and the two-block move then takes 2 from zone 0 and gives them to zone 3.
TEST(UsableRules, RoundRobinAndTwoBlockMoveOfTheExample) {
  const Zones bad = {3, 0, 10, 0};
  const BlockBudget budget = UsableBudget(4, 508, 8, 13);
  EXPECT_EQ(budget.blocks, 2000);
  EXPECT_FALSE(budget.exceeded);
  Zones usable(4, 0);
  EXPECT_EQ(HandOutRoundRobin(usable, bad, budget.blocks, 508), 0);
  EXPECT_EQ(usable, (Zones{501, 501, 498, 500}));
  MoveTwoBlocks(usable, bad, Receiver::kBadBelow504, 508);
  EXPECT_EQ(usable, (Zones{499, 501, 498, 502}));
}

// A reserve of 40 is flagged as exceeded where 13 was not, and the budget becomes the plain 4 ×
// 508 − 40 = 1992.
TEST(UsableRules, BudgetOverTheReserveAndFullZones) {
  const BlockBudget budget = UsableBudget(4, 508, 8, 40);
  EXPECT_TRUE(budget.exceeded);
  EXPECT_EQ(budget.blocks, 4 * 508 - 40);
  // Every zone at its cap: what is left finds no zone.
  Zones usable(2, 0);
  // With 500 bad blocks and a cap of 508, each zone takes only 8, so 4 of the 20 blocks come back
  // unplaced.
  EXPECT_EQ(HandOutRoundRobin(usable, Zones{500, 500}, 20, 508), 4);
  EXPECT_EQ(usable, (Zones{8, 8}));
}

TEST(UsableRules, MovesNeverTakeMoreThanTheGiverHasNorPassTheCap) {
  Zones usable = {1, 500, 508};
  MoveTwoBlocks(usable, Zones{0, 0, 0}, Receiver::kBadBelow504, 508);
  EXPECT_EQ(usable, (Zones{0, 501, 508}));  // one block, and the full last zone is passed over
  usable = {0, 10};
  MoveTwoBlocks(usable, Zones{0, 0}, Receiver::kBadBelow504, 508);
  // A giver holding 0 blocks moves nothing.
  EXPECT_EQ(usable, (Zones{0, 10}));
  // Paired zones: 0 and 2 give, 3 and 1 receive.
  usable = {400, 400, 400, 400};
  MovePairedBlocks(usable, Zones{0, 0, 0, 0}, 2, 504);
  // Each giver hands 2 blocks to its receiver, keeping the total at 1600.
  EXPECT_EQ(usable, (Zones{398, 402, 398, 402}));
  usable = {1, 400, 400, 400};
  MovePairedBlocks(usable, Zones{0, 0, 0, 0}, 2, 504);
  // Zone 0 can give only its 1 block, and zone 2 gives only 1 as well, so both receivers end at
  // 401.
  EXPECT_EQ(usable, (Zones{0, 401, 399, 401}));
}

TEST(UsableRules, MultiplesOfDStayWithinTheCap) {
  Zones usable = {501, 501, 499, 499};
  RoundToMultiples(usable, Zones{0, 0, 0, 0}, 2, 504);
  // Rounding to multiples of 2 keeps the sum of 2000 while evening the zones out.
  EXPECT_EQ(usable, (Zones{500, 500, 500, 500}));
  usable = {503, 503};
  RoundToMultiples(usable, Zones{0, 1}, 2, 504);  // the last zone may not grow to 504 + 1
  // The sum of 1006 is kept: zone 0 rises to the cap of 504 and zone 1 drops to 502.
  EXPECT_EQ(usable, (Zones{504, 502}));
}

TEST(UsableRules, PerChipFormulas) {
  ChipFormulaResult qd427 = ApplyChipFormula(Zones(8, 0), 50, kChipFormula427);
  // The shortfall from R lands on zone 0: 616 + 7 × 1016 = 8 × (1016 − 50).
  EXPECT_EQ(qd427.usable[0], 616);
  EXPECT_EQ(qd427.usable[7], 1016);
  EXPECT_FALSE(qd427.failed);
  ChipFormulaResult qd421 = ApplyChipFormula(Zones(8, 0), 52, kChipFormula421);
  // Likewise 600 + 7 × 1016 = 8 × (1016 − 52).
  EXPECT_EQ(qd421.usable[0], 600);
  EXPECT_EQ(qd421.usable[1], 1016);
  // Over the reserve: zone 0 from 8128 - 7 x (1068 - R) - b(0).
  Zones bad(8, 60);
  ChipFormulaResult exceeded = ApplyChipFormula(bad, 52, kChipFormula421);
  EXPECT_TRUE(exceeded.exceeded);
  // 8128 − 7112 − 60 leaves 956 in zone 0.
  EXPECT_EQ(exceeded.usable[0], 8128 - 7 * 1016 - 60);
  // Each other zone gets 1068 − R less its own 60 bad blocks, also 956.
  EXPECT_EQ(exceeded.usable[1], 1068 - 52 - 60);
  // Unexceeded, a chip offers zones x (1016 - R) whatever its zone count and
  // however its bad blocks (within the reserve) lie.
  struct Sum {
    Zones bad;
    int32_t r;
    ChipFormula formula;
    uint16_t zone0;
  };
  for (const Sum& c : {Sum{{0}, 52, kChipFormula421, 964}, Sum{{0, 0}, 52, kChipFormula421, 912},
                       Sum{{0, 0, 0, 0}, 50, kChipFormula427, 816}, Sum{{3, 0, 7, 1}, 52, kChipFormula421, 816},
                       Sum{Zones(8, 0), 50, kChipFormula427, 616}, Sum{{0, 5, 0, 0, 9, 0, 0, 2}, 52, kChipFormula421, 616}}) {
    SCOPED_TRACE(testing::Message() << c.bad.size() << " zones, R " << c.r);
    const ChipFormulaResult result = ApplyChipFormula(c.bad, c.r, c.formula);
    ASSERT_FALSE(result.failed);
    ASSERT_FALSE(result.exceeded);
    EXPECT_EQ(result.usable[0], c.zone0);
    int64_t sum = 0;
    for (uint16_t u : result.usable) sum += u;
    EXPECT_EQ(sum, int64_t(c.bad.size()) * (1016 - c.r));
  }
  // Zone 0 at 0 or below fails.
  Zones heavy = {1016, 0, 0, 0, 0, 0, 0, 0};
  // A zone 0 holding 1016 bad blocks leaves nothing there, so the formula reports failure.
  EXPECT_TRUE(ApplyChipFormula(heavy, 52, kChipFormula421).failed);
}

TEST(PlaneRules, FixedSettingsAndFormula) {
  struct Case {
    uint16_t type;
    char density;
    uint16_t stride;
    int64_t w;
    int32_t t;
    PlaneRuleSet set;
    uint8_t reserve;
    uint16_t b, a, usable;
    uint32_t errors;
  };
  const PlaneRuleSet chk = PlaneRuleSet::kChkblk, scan = PlaneRuleSet::kScanBlock;
  for (Case c : {
           // Raising the worst plane from 100 to 101 on type 0x72 lowers the reserve count from 31
           // to 30, raises B by one and sets 0x80, while usable stays 125.
           Case{0x72, '0', 64, 100, 25, chk, 31, 4080, 125, 125, 0},
           Case{0x72, '0', 64, 101, 25, chk, 30, 4081, 254, 125, 0x80},
           Case{0x76, '2', 64, 10, 0, chk, 127, 16352, 62, 126, 0},
           Case{0x76, '2', 64, 600, 0, scan, 122, 16353, 704, 126, 0},
           Case{0x73, '0', 64, 224, 28, chk, 62, 8130, 254, 125, 0},
           Case{0x74, '0', 64, 260, 32, chk, 62, 8176, 284, 125, 0},
           Case{0x76, '1', 128, 864, 54, chk, 120, 16354, 962, 126, 0},
       }) {
    const PlaneSetting s = DecidePlaneSetting(c.type, c.density, c.stride, c.w, c.t, c.set);
    EXPECT_TRUE(s.known);
    EXPECT_EQ(s.reserveCount, c.reserve) << c.type << " " << c.w;
    EXPECT_EQ(s.l2pParamB, c.b) << c.type << " " << c.w;
    EXPECT_EQ(s.l2pParamA, c.a) << c.type << " " << c.w;
    EXPECT_EQ(s.usable, c.usable);
    EXPECT_EQ(s.errors, c.errors) << c.type << " " << c.w;
  }
  // A type without a setting, and a worst plane over the limit.
  PlaneSetting unknown = DecidePlaneSetting(0x75, '0', 64, 0, 0, chk);
  // A type with no setting is reported unknown with error 0x40 and a usable count of 124.
  EXPECT_FALSE(unknown.known);
  EXPECT_EQ(unknown.errors, 0x40u);
  EXPECT_EQ(unknown.usable, 124);
  // A worst plane of 3911 on a known type sets 0x40 whatever other bits come with it.
  EXPECT_EQ(DecidePlaneSetting(0x72, '0', 64, 3911, 0, chk).errors & 0x40, 0x40u);
}

}  // namespace
}  // namespace trevik
