#pragma once
// The decisions that turn stored zone counts into the record's zone tables,
// shared by the logical-to-physical scans, the spare-area scans and the Scan
// Block.
#include <cstdint>
#include <vector>

#include "engine/scan/scan_kernel.h"
#include "engine/scan/usable_rules.h"

namespace trevik {

// The budget of the zones with cap K and reserve R handed out round robin
// (0x80 when the reserve is exceeded). A reserve of K or more leaves no
// usable layout: 0x40 and false.
bool BudgetUsable(DeviceRecord& record, const ZoneTables& tables, int32_t k, int32_t reserve,
                  std::vector<uint16_t>* usable);

// The 504/508 rule after the budget: multiples of d, then (flashFlags bit 2
// clear) the two-block move; written to both tables.
void DistributeWithMove(DeviceRecord& record, const ZoneTables& tables, int32_t k, int32_t reserve, int32_t d,
                        Receiver receiver);

// The QD421 504/508 rule with the multiplier d: R from the Tolerance of
// `params` (QD421's; QD427's, whose scan has no multiplier, d = 1), K 504
// with flashFlags bit 4 or d = 2, else 508.
void Apply508Rule421(DeviceRecord& record, const ZoneTables& tables, DeviceParamRecord& params, int32_t d);

// The generic 1016 distribution: cap 508 for flash 0x60-0x63, else 1016.
void Distribute1016(DeviceRecord& record, const ZoneTables& tables, int32_t reserve);

// The per-chip formula of flash type 0x000E, chip by chip; 0x80 for a chip
// over its reserve. A chip whose zone 0 comes out at 0 or below sets 0x40 and
// ends the formula: false.
bool ApplyChipFormulas(DeviceRecord& record, const ZoneTables& tables, int32_t reserve, const ChipFormula& formula);

}  // namespace trevik
