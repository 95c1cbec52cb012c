/*
 * Maps a family's Tolerance t to the reserve R that each scan uses, through small pure functions
 * with no shared state. HalfBelow, HalfUpTo, RaisedHalf and MinusEightOver24 give the common
 * shapes of a rule, and the per-scan functions choose the defaults and thresholds that feed them.
 * When a Reserve carries a store value, the caller writes it back into the record.
 */
#include "engine/scan/tolerance_rules.h"

#include <algorithm>

namespace trevik {

// Example HalfBelow(10, 20, t): t = 19 gives 10, t = 20 gives 10 (as 20 / 2), and t = 30 gives 15.
// So at the threshold both branches give the same value.
int32_t HalfBelow(int32_t d, int32_t x, int32_t t) { return (t == 0 || t < x) ? d : t / 2; }

int32_t HalfUpTo(int32_t d, int32_t x, int32_t t) { return (t == 0 || t <= x) ? d : t / 2; }

// Example RaisedHalf(10, 8, 24, 4): t is below the floor, so it is raised to 24 and 24 is stored,
// giving R = 12 - 4 = 8. With t = 40 nothing is stored and R = 16.
Reserve RaisedHalf(int32_t t, int32_t d, int32_t floor, int32_t c) {
  if (t == 0) return {d, std::nullopt};
  Reserve reserve;
  if (t < floor) {
    reserve.store = floor;
    t = floor;
  }
  reserve.r = t / 2 - c;
  return reserve;
}

// t = 24 gives 16 and t = 25 gives 17, so R never falls below 16.
int32_t MinusEightOver24(int32_t t) { return t > 24 ? t - 8 : 16; }

Reserve SmallPageReserve(int32_t t) {
  if (t == 0) return {8, std::nullopt};
  // A t from 1 to 19 is stored back as 10, and R is its half, 5.
  if (t > 0 && t < 20) return {5, 10};
  return {t / 2, std::nullopt};
}

Reserve LastPageReserve(int32_t t, ZoneRule rule) {
  if (t == 0) return {20, std::nullopt};
  // Only the largest-zone rule lifts a small t to 20. Under the zone-zero rule, t = 10 stays R =
  // 10.
  if (rule == ZoneRule::kLargest && t > 0 && t < 20) return {20, 20};
  return {t, std::nullopt};
}

int32_t PatternScanReserve(int32_t t, ZoneRule rule) {
  // Zone zero has no threshold: t = 4 already gives R = 2.
  if (rule == ZoneRule::kZoneZero) return t == 0 ? 11 : t / 2;
  return HalfBelow(11, 22, t);
}

namespace {

constexpr uint32_t kCapacity4M = 4000000;
constexpr uint32_t kCapacity8M = 8000000;
constexpr uint32_t kCapacity2G = 0x200000;

}  // namespace

// Capacity falls into three bands: below 4000000 sectors, below 8000000, and the rest. Example:
// capacity 5000000, chip10, t = 26 gives HalfUpTo(12, 24, 26) = 13, while t = 24 gives 12.
int32_t HalfZoneReserve(int32_t t, uint32_t capacity, bool chip10, uint16_t flashType, ZoneRule rule) {
  const bool zoneZero = rule == ZoneRule::kZoneZero;
  if (capacity < kCapacity4M) {
    if (chip10) return HalfBelow(10, 20, t);
    if (zoneZero) return capacity <= kCapacity2G ? HalfBelow(10, 20, t) : HalfBelow(14, 28, t);
    // Flash types whose low nibble is 7 get the larger default of 14.
    return (flashType & 0x0F) == 0x07 ? HalfBelow(14, 28, t) : HalfBelow(10, 20, t);
  }
  if (capacity < kCapacity8M) {
    if (chip10) return HalfUpTo(12, 24, t);
    return zoneZero ? HalfBelow(14, 28, t) : HalfUpTo(14, 28, t);
  }
  if (chip10) return zoneZero ? HalfBelow(11, 22, t) : HalfBelow(11, 20, t);
  return zoneZero ? HalfBelow(14, 28, t) : HalfUpTo(14, 28, t);
}

int32_t ScanBlockHalfZoneReserve(int32_t t, uint32_t capacity, bool densityE, ZoneRule rule) {
  const bool zoneZero = rule == ZoneRule::kZoneZero;
  // Density 0xE is judged before capacity, so it overrides every band.
  if (densityE) return zoneZero ? (t == 0 ? 11 : t / 2) : HalfBelow(11, 22, t);
  if (capacity < kCapacity4M) return HalfBelow(10, 20, t);
  if (capacity < kCapacity8M) return HalfUpTo(12, 24, t);
  return zoneZero ? HalfBelow(11, 22, t) : HalfBelow(11, 20, t);
}

Rule0Reserve ZeroRuleReserve(int32_t t, uint16_t flashType) {
  const bool small = IsSmallPage60(flashType);
  const int32_t k = small ? 508 : 1020;
  if (t == 0) return {k, {small ? 8 : 20, std::nullopt}};
  // A t from 1 to 19 is stored back as 20 for both page sizes.
  if (t > 0 && t < 20) return {k, {small ? 10 : 20, 20}};
  return {k, {small ? t / 2 : t, std::nullopt}};
}

// Example: t = 30 on a type that is neither small nor density E gives 22. With density E and a
// floor of 52 it gives max(30, 52) = 52.
Reserve Reserve1016(int32_t t, uint16_t flashType, int32_t densityEFloor) {
  const bool densityE = (flashType & 0x0F) == 0x0E;
  if (IsSmallPage60(flashType)) return RaisedHalf(t, 8, 24, 4);
  if (t == 0) return {densityE ? densityEFloor : 16, std::nullopt};
  if (densityE) return {std::max(t, densityEFloor), std::nullopt};
  return {MinusEightOver24(t), std::nullopt};
}

Reserve Reserve508(int32_t t, bool markInLastPage, bool pairedType, int32_t d) {
  const bool paired = markInLastPage || pairedType;
  Reserve reserve = RaisedHalf(t, markInLastPage ? 12 : pairedType ? 14 : 8, 24, paired ? 8 : 4);
  // Example with pairedType and d = 2: t = 42 gives 21 - 8 = 13, which is rounded up to 14. t = 40
  // gives 12, which is kept.
  if (d > 1 && reserve.r % d != 0) reserve.r = (reserve.r / d + 1) * d;
  return reserve;
}

// t = 44 gives 28 and t = 50 gives 34.
int32_t HalfBlockReserve(int32_t t) { return t <= 44 ? 28 : t - 16; }

}  // namespace trevik
