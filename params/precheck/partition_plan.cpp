#include "params/precheck/partition_plan.h"

namespace trevik {
namespace {

using Plan = std::optional<PartitionPlan>;

// A computed bound must fit 16 bits below the kNoBound mark.
bool Fits(uint64_t bound) { return bound < kNoBound; }

Plan Make(uint64_t p, uint64_t q, uint64_t r) {
  if ((p != kNoBound && !Fits(p)) || (q != kNoBound && !Fits(q)) || !Fits(r)) return std::nullopt;
  return PartitionPlan{static_cast<uint16_t>(p), static_cast<uint16_t>(q), static_cast<uint16_t>(r)};
}

bool On(char option) { return OptionValue(option) == '1'; }
bool Off(char option) { return OptionValue(option) == '0'; }

// The steps every family shares once Public Area I has a size: `pub1` =
// blocks(A + hidden) and the Security Area S behind it, or, without one,
// Public Area II or the autorun image behind Public Area I.
Plan PlanSizedAreas(const DeviceParamRecord& c, ChipFamily family, uint64_t n, BlockUnits u,
                    uint64_t aPlusHidden, uint64_t r) {
  const uint64_t s = c.SecBlk;
  const uint64_t pub1 = u.Blocks(aPlusHidden);
  bool security = true;
  if (s == 0xFFFF) {
    if (n < pub1) return std::nullopt;
  } else {
    if (n < pub1 + u.Blocks(s)) return std::nullopt;
    security = s != 0;
  }
  if (security && !Off(c.SecOption)) {
    if (Off(c.Pub2Option) && s == 0xFFFF && On(c.SecOption)) {
      if (n <= pub1) return std::nullopt;
      return Make(kNoBound, pub1, r);
    }
    const uint64_t end = u.Blocks(aPlusHidden + s);
    if (end == 0 || end <= pub1) return std::nullopt;
    return Make(end, pub1, r);
  }
  uint64_t p = kNoBound;
  if (On(c.Pub2Option) || (family != FAMILY_426 && On(c.AutorunOption))) {
    if (pub1 >= n) return std::nullopt;
    p = pub1;
  }
  // QD427 marks Public Area I's end in Q too, unless it is the hidden area's.
  uint64_t q = family == FAMILY_427 && p != r ? p : 0;
  return Make(p, q, r);
}

// QD426, QD421 and JQM-UFD. QD421 hidden codes add the hidden area to
// Public Area I in every block count and keep it as R.
Plan PlanCommon(const DeviceParamRecord& c, ChipFamily family, uint8_t chipCode, uint64_t n,
                BlockUnits u) {
  const uint64_t a = c.Pub1Blk;
  const uint64_t h = (family == FAMILY_421 && HasHiddenArea(chipCode)) ? c.HiddenBlk : 0;
  const uint64_t r = u.Blocks(h);
  if (a == 0 || a == 0xFFFF || Off(c.Pub1Option)) {
    if (r > n) return std::nullopt;
    return Make(kNoBound, 0, r);
  }
  return PlanSizedAreas(c, family, n, u, a + h, r);
}

// QD427: the hidden area H comes first; in single-volume autorun mode the
// Security Area follows it directly.
Plan Plan427(const DeviceParamRecord& c, uint64_t n, BlockUnits u) {
  const uint64_t r = u.Blocks(c.HiddenBlk);
  if (!Off(c.LUN0Autorun)) {
    const uint64_t sec = u.Blocks(c.SecBlk);
    if (n <= r || n - r <= sec) return std::nullopt;
    return Make(r + sec, r, r);
  }
  if (Off(c.Pub1Option)) {
    if (r > n) return std::nullopt;
    return Make(kNoBound, r == 0 ? kNoBound : 0, r);
  }
  if (c.Pub1Blk == 0xFFFF) {
    if (r > n) return std::nullopt;
    return Make(kNoBound, 0, r);
  }
  return PlanSizedAreas(c, FAMILY_427, n, u, uint64_t{c.Pub1Blk} + c.HiddenBlk, r);
}

}  // namespace

std::optional<PartitionPlan> PlanPartitions(const DeviceParamRecord& params, ChipFamily family,
                                            uint8_t chipCode, uint64_t usableBlocks, BlockUnits units) {
  if (units.stride == 0) return std::nullopt;
  if (family == FAMILY_427) return Plan427(params, usableBlocks, units);
  return PlanCommon(params, family, chipCode, usableBlocks, units);
}

}  // namespace trevik
