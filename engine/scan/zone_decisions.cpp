/*
 * Applies the rules of usable_rules to a record. Each function builds a usable vector from
 * tables.bad, writes it through tables.WriteUsable and adds error bits to the record. BudgetUsable
 * is the shared first step of DistributeWithMove, Apply508Rule421 (through DistributeWithMove) and
 * Distribute1016. ApplyChipFormulas runs the per-chip formula instead. DistributeWithMove keeps a
 * fixed order: budget, rounding to multiples of d, then the two-block move.
 */
#include "engine/scan/zone_decisions.h"

#include <algorithm>

#include "devlink/commands/command_replies.h"
#include "devlink/device_record.h"
#include "params/device_param_record.h"

namespace trevik {

bool BudgetUsable(DeviceRecord& record, const ZoneTables& tables, int32_t k, int32_t reserve,
                  std::vector<uint16_t>* usable) {
  // Nothing is written in this case; the caller sees false.
  if (reserve >= k) {
    record.AddError(DEVERR_BAD_BLOCKS);
    return false;
  }
  const BlockBudget budget = UsableBudget(static_cast<int64_t>(tables.zones()), k, reserve, tables.BadTotal());
  // An exceeded reserve only adds 0x80; the budget is still handed out.
  if (budget.exceeded) record.AddError(DEVERR_RESERVE_EXCEEDED);
  usable->assign(tables.zones(), 0);
  // Blocks left over once every zone reaches k are dropped.
  HandOutRoundRobin(*usable, tables.bad, budget.blocks, k);
  return true;
}

void DistributeWithMove(DeviceRecord& record, const ZoneTables& tables, int32_t k, int32_t reserve, int32_t d,
                        Receiver receiver) {
  std::vector<uint16_t> usable;
  if (!BudgetUsable(record, tables, k, reserve, &usable)) return;
  RoundToMultiples(usable, tables.bad, d, k);
  if (!(record.flashFlags & FLASH_SMALL_PAGE)) MoveTwoBlocks(usable, tables.bad, receiver, k);
  tables.WriteUsable(record, usable);
}

void Apply508Rule421(DeviceRecord& record, const ZoneTables& tables, DeviceParamRecord& params, int32_t d) {
  const bool lastPage = record.flashFlags & FLASH_MARK_IN_LAST_PAGE;
  const bool pairedType = (record.flashType & 0xF0) == 0x10 && d == 2;
  const int32_t reserve = TakeReserve(params, Reserve508(ToleranceOf(params), lastPage, pairedType, d));
  // K is 504 when the mark sits in the last page or d = 2, else 508.
  DistributeWithMove(record, tables, (lastPage || d == 2) ? 504 : 508, reserve, d, Receiver::kBadBelow504);
}

void Distribute1016(DeviceRecord& record, const ZoneTables& tables, int32_t reserve) {
  std::vector<uint16_t> usable;
  // The tables are written only when the budget succeeded.
  if (BudgetUsable(record, tables, IsSmallPage60(record.flashType) ? 508 : 1016, reserve, &usable))
    tables.WriteUsable(record, usable);
}

bool ApplyChipFormulas(DeviceRecord& record, const ZoneTables& tables, int32_t reserve, const ChipFormula& formula) {
  std::vector<uint16_t> usable(tables.zones(), 0);
  const size_t zones = record.zonesPerChip;
  bool failed = false;
  // The loop stops at the chip count, after a failing chip, or when a chip's zones would run past
  // the table. Zones it does not cover stay 0.
  for (size_t chip = 0; chip < record.chipCount && !failed && (chip + 1) * zones <= tables.zones(); ++chip) {
    const std::vector<uint16_t> bad(tables.bad.begin() + chip * zones, tables.bad.begin() + (chip + 1) * zones);
    const ChipFormulaResult result = ApplyChipFormula(bad, reserve, formula);
    if (result.exceeded) record.AddError(DEVERR_RESERVE_EXCEEDED);
    std::copy(result.usable.begin(), result.usable.end(), usable.begin() + chip * zones);
    failed = result.failed;
  }
  // Only the cells of the disk's zones are written; the rest stay as they are.
  tables.WriteUsable(record, usable, false);
  // The error is added after the write, so a failing chip's values are still stored.
  if (failed) record.AddError(DEVERR_BAD_BLOCKS);
  return !failed;
}

}  // namespace trevik
