#pragma once
// The reserve parameters of multi-plane flash (types 0x70-0x7F) from the
// worst plane's bad count W and the QD421 Tolerance t: a fixed setting for
// small W and t, else the general formula
//   r = (C - x) / D, h = (r + k) / q,
//   reserveCount = r, l2pParamB = P - h, l2pParamA = P - 2 - D x r - 2h.
#include <cstdint>

namespace trevik {

// The Chkblk step tells every density of type 0x76 apart; the Scan Block
// only density '1'.
enum class PlaneRuleSet { kChkblk, kScanBlock };

struct PlaneSetting {
  bool known = false;  // false: a type without a setting (0x40, nothing written)
  uint8_t reserveCount = 0;
  uint16_t l2pParamB = 0;
  uint16_t l2pParamA = 0;
  uint16_t usable = 124;
  uint32_t errors = 0;
};

PlaneSetting DecidePlaneSetting(uint16_t flashType, char density, uint16_t blockStride, int64_t worstPlane,
                                int32_t tolerance, PlaneRuleSet set);

}  // namespace trevik
