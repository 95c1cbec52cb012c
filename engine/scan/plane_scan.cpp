/*
 * Runs the bad-block scan of multi-plane flash in either mode. A pattern probe decides whether the
 * controller's range scan is sent. The range readers then fill the bad-block map, and the worst
 * plane's bad count goes through DecidePlaneSetting into the record's reserve and L2P fields. The
 * pattern word depends on the flash type and the block stride. Only the Scan Block mode sends
 * EndPass and sets percent to 100.
 */
#include "engine/scan/plane_scan.h"

#include "devlink/device_record.h"
#include "engine/scan/plane_rules.h"
#include "engine/scan/range_map.h"
#include "engine/scan/scan_kernel.h"
#include "params/device_param_record.h"

namespace trevik {

namespace {

// The pattern word the probes of multi-plane flash look for.
PatternWord PlanePatternWord(const DeviceRecord& record) {
  const uint16_t type = record.flashType;
  const uint16_t stride = record.blockStride;
  const bool planeType = type == 0x72 || type == 0x73 || type == 0x74 || type == 0x76;
  // Other types get offset 0 with unit B's word.
  if (!planeType) return {0, kPatternUnitB.word};
  // Unit A applies only to the listed type and stride pairs: type 0x74 with stride 64 gives unit
  // A, while 0x74 with stride 32 gives unit B.
  const bool unitA = ((type == 0x72 || type == 0x73) && stride == 32) || (type == 0x74 && stride == 64) ||
                     (type == 0x76 && stride == 128);
  return unitA ? kPatternUnitA : kPatternUnitB;
}

}  // namespace

void RunPlaneScan(DeviceRecord& record, PlaneScanMode mode) {
  if (!RequireRangeGeometry(record)) return;
  const bool chkblk = mode == PlaneScanMode::kChkblk;
  record.SetPhase(PHASE_CHKBLK, 0);
  // This value is kept when DecidePlaneSetting knows no setting for the disk.
  record.usableBlocksPerZone = 124;

  // The factory pattern on page 0, or else on block 4096, enables the
  // controller's range scan.
  StepBuffer page;
  const PatternWord word = PlanePatternWord(record);
  Probe probe = ProbePage(record, 0, page, word);
  if (probe == Probe::kAbsent) {
    probe = ProbeBlock4096(record, page, word);
    // Only Chkblk records that just the second copy carried the pattern.
    if (probe == Probe::kPresent && chkblk) record.secondSignatureOnly = 1;
  }
  if (probe == Probe::kFailed) return;
  const bool scan = probe == Probe::kPresent;
  // A found pattern clears suppressScan, so ScanBlockRange goes before each range; an absent
  // pattern skips it.
  const bool mapRead = chkblk ? EraseAndReadBadBlockMap(record, !scan) : ReadControllerBadBlockMap(record, !scan);
  if (!mapRead) return;

  const uint32_t worst = WorstPlaneBadCount(record);
  if (chkblk) record.worstPlaneBadCount = worst;
  const PlaneSetting setting =
      DecidePlaneSetting(record.flashType, OptionValue(g_param421.Density), record.blockStride, worst,
                         ToleranceOf(g_param421), chkblk ? PlaneRuleSet::kChkblk : PlaneRuleSet::kScanBlock);
  if (setting.known) {
    record.reserveCount = setting.reserveCount;
    record.l2pParamB = setting.l2pParamB;
    record.l2pParamA = setting.l2pParamA;
    record.usableBlocksPerZone = setting.usable;
  }
  // Errors are added even when no setting is known.
  record.AddError(setting.errors);
  if (chkblk) return;  // the Chkblk step leaves percent as the reader left it
  if (!EndPass(record, true)) return;
  record.SetPercent(100);
}

}  // namespace trevik
