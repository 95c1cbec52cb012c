/*
 * Builds the plan of the InitErase and Erase steps from the chip code's record family, multi-plane
 * flash, density E and half blocks. Plan sets the phase, pass and start block, and each With
 * helper adds one option to a copy. A default plan has phase 0 and no pass, so the step keeps its
 * phase and erases nothing.
 */
#include "engine/erase/erase_plan.h"

#include "devlink/device_record.h"
#include "engine/common/flash_rules.h"

namespace trevik {

namespace {

ErasePlan Plan(uint8_t phase, ErasePass pass, uint32_t startBlock = 0) {
  ErasePlan plan;
  plan.phase = phase;
  plan.pass = pass;
  plan.startBlock = startBlock;
  return plan;
}

ErasePlan WithRegisterReset(ErasePlan plan) {
  plan.registerReset = true;
  return plan;
}

ErasePlan WithBlankCheck(ErasePlan plan) {
  plan.blankCheck = true;
  return plan;
}

ErasePlan WithPages(ErasePlan plan, PageRule firstSpareRead, PageRule markAt) {
  plan.firstSpareRead = firstSpareRead;
  plan.markAt = markAt;
  return plan;
}

}  // namespace

ErasePlan PlanInitErase(const DeviceRecord& record) {
  constexpr uint8_t kPhase = PHASE_INIT_ERASE;
  const bool multiPlane = IsPlaneFlashType(record.flashType);
  const bool densityE = IsDensityE(record);
  switch (RecordFamilyOf(record.chipCode)) {
    case FAMILY_426:
      // Density E on 426 still sets the phase but erases nothing, unlike the empty plans, which
      // leave the phase as it is.
      if (densityE) return Plan(kPhase, ErasePass::kNone);
      return Plan(kPhase, ErasePass::kInitHost);
    case FAMILY_421:
      // Multi-plane flash is tested before density E. Every 421 plan runs the blank check, even
      // the one with no pass and phase 0.
      if (multiPlane) return WithBlankCheck(Plan(kPhase, ErasePass::kRange));
      if (densityE) return WithBlankCheck(Plan(0, ErasePass::kNone));
      return WithBlankCheck(WithRegisterReset(Plan(kPhase, ErasePass::kInitHost)));
    case FAMILY_427:
      if (multiPlane) return Plan(kPhase, ErasePass::kRange);
      if (densityE) return {};
      return WithRegisterReset(Plan(kPhase, ErasePass::kInitHost));
    case FAMILY_JQMUFD:
      if (densityE || multiPlane) return {};
      return WithRegisterReset(Plan(kPhase, ErasePass::kInitHost));
    default:
      return {};
  }
}

ErasePlan PlanErase(const DeviceRecord& record) {
  constexpr uint8_t kPhase = PHASE_ERASE;
  const bool multiPlane = IsPlaneFlashType(record.flashType);
  const bool densityE = IsDensityE(record);
  const bool halfBlocks = HasHalfBlocks(record);
  switch (RecordFamilyOf(record.chipCode)) {
    case FAMILY_426:
      if (densityE) return Plan(kPhase, ErasePass::kNone);
      // The 426 plan reads the first spare at the block's first page and marks at its mark page;
      // the 427 plan swaps the two.
      return WithPages(Plan(kPhase, ErasePass::kEraseHost, 0), PageRule::kFirstPage, PageRule::kMarkPage);
    case FAMILY_421:
      if (multiPlane) return Plan(kPhase, ErasePass::kRange);
      if (densityE) return {};
      // The pass starts at block 2, leaving blocks 0 and 1 untouched.
      return WithRegisterReset(Plan(kPhase, ErasePass::kEraseHost, 2));
    case FAMILY_427:
      if (halfBlocks) return Plan(kPhase, ErasePass::kHalfBlock, 1);
      if (densityE) return {};
      return WithPages(Plan(kPhase, ErasePass::kEraseHost, 2), PageRule::kMarkPage, PageRule::kFirstPage);
    case FAMILY_JQMUFD:
      if (densityE || multiPlane) return {};
      return Plan(kPhase, ErasePass::kEraseHost, 2);
    default:
      return {};
  }
}

}  // namespace trevik
