/*
 * Turns a multi-plane flash type, density, stride and the worst plane's bad count W into reserve
 * parameters. RowFor picks a row. When W and t fit the row's fixed limits, its fixed values are
 * returned; otherwise ChooseBasis turns W and t into the basis x, and the row's Formula gives r, h
 * and the two l2p parameters. The errors collect 0x80 when W exceeds the chosen reserve, and 0x40
 * when no row fits, a field comes out zero or W passes the formula's limit.
 */
#include "engine/scan/plane_rules.h"

#include <algorithm>

namespace trevik {

namespace {

struct Fixed {
  int64_t wMax;  // negative: never
  int32_t tMax;
  uint8_t reserveCount;
  uint16_t b, a;
};

struct Formula {
  int32_t c, d, hAdd, hDiv, p, limit;
};

// How the basis x of the formula is chosen.
enum class Basis {
  kTolerance,  // a = max(t, tMin) x mult + add; W > a: 0x80 and x = W, else x = a
  kDensity2,   // x = W (at least 48 while W <= a); 0x80 when W > a and W > 720
  kDensity3,   // as kTolerance, but x = 700 while W <= 700
  kScanBlock,  // a = max(t, 44) x 16; W > a - 4: 0x80 and x = W, else x = a
};

struct PlaneRow {
  Fixed fixed;
  Formula formula;
  Basis basis;
  int32_t tMin, mult, add;
  uint16_t usable;
};

constexpr Formula k72{4037, 127, 1, 2, 4096, 3910};
constexpr Formula k73{8098, 127, 1, 2, 8192, 7971};
constexpr Formula k74{8134, 127, 3, 4, 8192, 8007};
constexpr Formula k76Stride128{16224, 128, 3, 4, 16384, 16096};
constexpr Formula k76Density1{16304, 128, 3, 4, 16384, 16176};
constexpr Formula k76Other{16316, 128, 3, 4, 16384, 16188};

constexpr PlaneRow kRow72{{100, 25, 31, 4080, 125}, k72, Basis::kTolerance, 25, 4, 0, 125};
constexpr PlaneRow kRow73{{224, 28, 62, 8130, 254}, k73, Basis::kTolerance, 28, 8, 0, 125};
constexpr PlaneRow kRow74{{260, 32, 62, 8176, 284}, k74, Basis::kTolerance, 32, 8, 4, 125};
constexpr PlaneRow kRow76D1S128{{864, 54, 120, 16354, 962}, k76Stride128, Basis::kTolerance, 54, 16, 0, 126};
constexpr PlaneRow kRow76D1{{432, 27, 124, 16353, 448}, k76Density1, Basis::kTolerance, 27, 16, 0, 126};
constexpr PlaneRow kRow76D2{{-1, 0, 0, 0, 0}, k76Density1, Basis::kDensity2, 0, 16, 0, 126};
constexpr PlaneRow kRow76D3{{700, 44, 122, 16353, 704}, k76Other, Basis::kDensity3, 46, 16, -4, 126};
constexpr PlaneRow kRow76Other{{700, 44, 122, 16353, 704}, k76Other, Basis::kTolerance, 44, 16, -4, 126};
constexpr PlaneRow kRow76ScanBlock{{700, 44, 122, 16353, 704}, k76Other, Basis::kScanBlock, 44, 16, 0, 126};

const PlaneRow* RowFor(uint16_t flashType, char density, uint16_t stride, PlaneRuleSet set) {
  switch (flashType) {
    case 0x72: return &kRow72;
    case 0x73: return &kRow73;
    case 0x74: return &kRow74;
    case 0x76:
      // Density '1' is told apart by stride before the rule set is looked at.
      if (density == '1') return stride == 128 ? &kRow76D1S128 : &kRow76D1;
      if (set == PlaneRuleSet::kScanBlock) return &kRow76ScanBlock;
      if (density == '2') return &kRow76D2;
      if (density == '3') return &kRow76D3;
      return &kRow76Other;
    default: return nullptr;
  }
}

// The basis x and whether the reserve is exceeded.
int64_t ChooseBasis(const PlaneRow& row, int64_t w, int32_t t, bool* exceeded) {
  const int64_t a = int64_t{std::max(t, row.tMin)} * row.mult + row.add;
  switch (row.basis) {
    case Basis::kDensity2: {
      // A t of 1 to 3 counts as 3: a2 is 720 at t 0, 48 at t 1 to 3, else 16t.
      const int64_t a2 = int64_t{t == 0 ? 45 : t < 4 ? 3 : t} * 16;
      *exceeded = w > a2 && w > 720;
      return (w < 48 && w <= a2) ? 48 : w;
    }
    case Basis::kScanBlock: {
      const int64_t base = int64_t{std::max(t, 44)} * 16;
      *exceeded = w > base - 4;
      // Example: t 10 gives base 704; W 702 exceeds it and becomes x.
      return *exceeded ? w : base;
    }
    case Basis::kDensity3:
      *exceeded = w > a;
      // Example on kRow76D3 with t 10: a is 46x16-4 = 732; W 650 gives x 700, W 720 gives 732.
      return *exceeded ? w : (w <= 700 ? 700 : a);
    case Basis::kTolerance:
    default:
      *exceeded = w > a;
      return *exceeded ? w : a;
  }
}

}  // namespace

PlaneSetting DecidePlaneSetting(uint16_t flashType, char density, uint16_t blockStride, int64_t worstPlane,
                                int32_t tolerance, PlaneRuleSet set) {
  PlaneSetting setting;
  const PlaneRow* row = RowFor(flashType, density, blockStride, set);
  if (!row) {
    // With no row, known stays false and the other fields keep their defaults.
    setting.errors = 0x40;
    return setting;
  }
  setting.known = true;
  setting.usable = row->usable;
  // Example on kRow72: W 80 and t 20 give reserveCount 31, B 4080, A 125.
  if (row->fixed.wMax >= 0 && worstPlane <= row->fixed.wMax && tolerance <= row->fixed.tMax) {
    setting.reserveCount = row->fixed.reserveCount;
    setting.l2pParamB = row->fixed.b;
    setting.l2pParamA = row->fixed.a;
    return setting;
  }
  bool exceeded = false;
  const int64_t x = ChooseBasis(*row, worstPlane, tolerance, &exceeded);
  const Formula& f = row->formula;
  // Example on kRow72 with W 150, t 10: a is 100, so x is 150 with 0x80; r = 3887/127 = 30, h =
  // 15, B = 4081, A = 4094 - 3810 - 30 = 254.
  const int64_t r = (f.c - x) / f.d;
  const int64_t h = (r + f.hAdd) / f.hDiv;
  // Each field keeps only its low bits, so a value that masks to zero raises 0x40 below.
  setting.reserveCount = static_cast<uint8_t>(r & 0xFF);
  setting.l2pParamB = static_cast<uint16_t>((f.p - h) & 0xFFFF);
  setting.l2pParamA = static_cast<uint16_t>((f.p - 2 - f.d * r - 2 * h) & 0xFFFF);
  if (exceeded) setting.errors |= 0x80;
  if (setting.reserveCount == 0 || setting.l2pParamB == 0 || setting.l2pParamA == 0 || worstPlane > f.limit)
    setting.errors |= 0x40;
  return setting;
}

}  // namespace trevik
