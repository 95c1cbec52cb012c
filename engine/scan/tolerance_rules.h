#pragma once
// The bad-block reserve R that each scan takes from a family's Tolerance t
// (bad blocks tolerated per 1024 blocks, 0 = the scan's default). Some rules
// replace a small t with a fixed value and store it back into the family
// record; the rule only says so, the caller stores it.
#include <cstdint>
#include <optional>

namespace trevik {

struct Reserve {
  int32_t r = 0;
  std::optional<int32_t> store;  // the value to write back into Tolerance
};

// "d below x": R = d when t is 0 or below x, else t / 2.
int32_t HalfBelow(int32_t d, int32_t x, int32_t t);
// "d up to x": R = d when t is 0 or at most x, else t / 2.
int32_t HalfUpTo(int32_t d, int32_t x, int32_t t);
// t = 0 gives d; otherwise t is raised to `floor` (stored back when it was
// below) and R = t / 2 - c.
Reserve RaisedHalf(int32_t t, int32_t d, int32_t floor, int32_t c);
// R = 16 when t is at most 24 (0 included), else t - 8.
int32_t MinusEightOver24(int32_t t);

// Which zone the reserve rule of the host scans judges: zone 0 (its count
// plus 2, when that is above every zone's count) or the largest zone.
enum class ZoneRule { kZoneZero, kLargest };

// Host scans of the QD426 flow.
Reserve SmallPageReserve(int32_t t);                    // K 508
Reserve LastPageReserve(int32_t t, ZoneRule rule);      // K 1020
int32_t PatternScanReserve(int32_t t, ZoneRule rule);   // K 506
// Half-zone scan (K 510), by capacity in sectors; `chip10` for chip code 0x10.
int32_t HalfZoneReserve(int32_t t, uint32_t capacity, bool chip10, uint16_t flashType, ZoneRule rule);
// The Scan Block's final check of chip codes 0x10 and 0x80-0x8F (K 506 for
// density 0xE, else 510).
int32_t ScanBlockHalfZoneReserve(int32_t t, uint32_t capacity, bool densityE, ZoneRule rule);

// Rule 0 of the logical-to-physical scans (no usable count decided yet):
// K 508 and R from 8 / 20 / t/2 for flash 0x60-0x63, else K 1020 and R from
// 20 / 20 / t; a t between 1 and 19 is stored back as 20.
struct Rule0Reserve {
  int32_t k;
  Reserve reserve;
};
Rule0Reserve ZeroRuleReserve(int32_t t, uint16_t flashType);

// The 1016 rule: `densityEFloor` is 52 for the QD421 scan and 50 for the
// QD427 scan (and the Scan Block).
Reserve Reserve1016(int32_t t, uint16_t flashType, int32_t densityEFloor);

// The 504/508 rule: `markInLastPage` is flashFlags bit 4, `pairedType` a
// flash type 0x10-0x1F with multiplier d = 2. R is rounded up to a multiple
// of d.
Reserve Reserve508(int32_t t, bool markInLastPage, bool pairedType, int32_t d);

// The half-block scan of QD427 flash: 28 up to 44, else t - 16.
int32_t HalfBlockReserve(int32_t t);

// Small flash types 0x60-0x63.
inline bool IsSmallPage60(uint16_t flashType) { return flashType >= 0x60 && flashType <= 0x63; }

}  // namespace trevik
