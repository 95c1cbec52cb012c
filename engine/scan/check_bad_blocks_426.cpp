// The host's bad-block scan of the QD426 flow: one of seven cases by page
// size, mark position, flash type and chip code; the reserve rule then
// decides usableBlocksPerZone.
#include "devlink/commands/device_commands.h"
#include "devlink/device_record.h"
#include "engine/common/flash_rules.h"
#include "engine/common/geometry_check.h"
#include "engine/common/guarded_command.h"
#include "engine/scan/host_scans.h"
#include "engine/scan/scan_kernel.h"
#include "engine/scan/scan_steps.h"
#include "engine/scan/usable_rules.h"

namespace trevik {

namespace {

enum class Case426 { kNothing, kNoScan, kSmallPage, kLastPage, kPattern, kPatternNoScan, kHalfZone };

Case426 CaseOf(const DeviceRecord& record) {
  const uint8_t type = record.flashType & 0xFF;
  const bool lastPage = record.flashFlags & FLASH_MARK_IN_LAST_PAGE;
  if (record.pageSize == 512 && !lastPage) {
    if ((type & 0xF0) != 0x60) return Case426::kNoScan;
    return type >= 0x64 ? Case426::kNothing : Case426::kSmallPage;
  }
  if (lastPage) return Case426::kLastPage;
  if ((type & 0x0F) == 0x0E) {
    if (record.chipCode == 0x10) return Case426::kPattern;
    if (RecordFamilyOf(record.chipCode) == FAMILY_426) return Case426::kPatternNoScan;
  }
  return Case426::kHalfZone;
}

// QD426 chip codes take Tolerance from the QD426 record, chip code 0x10 from
// the QD421 record.
DeviceParamRecord& FamilyParams(const DeviceRecord& record) {
  return record.chipCode == 0x10 ? g_param421 : g_param426;
}

void NoScan(DeviceRecord& record) {
  int32_t t = ToleranceOf(FamilyParams(record));
  if (t == 0) t = 20;
  const UsableResult result = ApplyReserveRule(0, t, 1020, 1);
  record.usableBlocksPerZone = result.usable;
  record.AddError(result.errors);
}

// The half-zone scan counts halves of 1024-block zones and doubles what one
// half holds. Flash with half-size zones (flags bit 6) has zones of 512
// blocks already: each is counted whole and keeps what it holds, so a zone
// never offers more blocks than it has.
bool CountsWholeZones(const DeviceRecord& record, Case426 scanCase) {
  return scanCase == Case426::kHalfZone && (record.flashFlags & FLASH_HALF_SIZE_ZONES);
}

// The reserve rule with its K, m and R for the case, then EndBlockPass and
// percent 100.
void Decide(DeviceRecord& record, Case426 scanCase, const ZoneStats& stats) {
  const ZoneRule rule = RuleFor(stats);
  int32_t k = 0, m = 1, r = 0;
  switch (scanCase) {
    case Case426::kSmallPage:
      k = 508;
      r = TakeReserve(g_param421, SmallPageReserve(ToleranceOf(g_param421)));
      break;
    case Case426::kLastPage:
      k = 1020;
      r = TakeReserve(g_param421, LastPageReserve(ToleranceOf(g_param421), rule));
      break;
    case Case426::kPattern:
    case Case426::kPatternNoScan:
      k = 506, m = 2;
      r = PatternScanReserve(ToleranceOf(g_param421), rule);
      break;
    default:
      k = 510, m = CountsWholeZones(record, scanCase) ? 1 : 2;
      r = HalfZoneReserve(ToleranceOf(FamilyParams(record)), record.capacity, record.chipCode == 0x10,
                          record.flashType, rule);
      break;
  }
  const UsableResult result = ApplyReserveRule(WFor(stats), r, k, m);
  record.usableBlocksPerZone = result.usable;
  // Multi-plane flash keeps its bad blocks in the planes' reserve: the plane
  // scan of the next step decides its usable blocks and judges that reserve,
  // so this rule's verdict on zones of 128 blocks would tell nothing true.
  if (!IsPlaneFlashType(record.flashType)) record.AddError(result.errors);
  if (!EndPass(record, true)) return;
  record.SetPercent(100);
}

}  // namespace

void CheckBadBlocks426(DeviceRecord& record) {
  const Case426 scanCase = CaseOf(record);
  if (scanCase == Case426::kNothing) return;
  if (scanCase == Case426::kNoScan) return NoScan(record);
  if (scanCase == Case426::kPatternNoScan) return Decide(record, scanCase, ZoneStats{});

  if (!RequireScanGeometry(record, kNeedPages | kNeedBlocks | kNeedZones)) return;
  const bool halfZones =
      scanCase == Case426::kPattern || (scanCase == Case426::kHalfZone && !CountsWholeZones(record, scanCase));
  const uint32_t zoneBlocks = halfZones ? record.blocksPerZone / 2u : record.blocksPerZone;
  record.usableBlocksPerZone = 0;
  record.SetPhase(PHASE_CHKBLK, 0);

  HostScan scan(record, HostScan::kMarks | HostScan::kErases);
  BlockTest test;
  switch (scanCase) {
    case Case426::kSmallPage: test = scan.SpreadSpareTest(); break;
    case Case426::kLastPage: test = scan.SpareTest(ScanPage::kLast); break;
    case Case426::kPattern:
      if (!scan.ProbeHostPattern()) return;
      test = scan.PatternTest();
      break;
    default: test = scan.SpareTest(ScanPage::kFirst); break;
  }
  std::vector<uint16_t> zoneBad;
  if (!WalkBlocks(record, zoneBlocks, test, zoneBad)) return;
  Decide(record, scanCase, StatsOf(zoneBad, record.totalBlocks, zoneBlocks));
}

}  // namespace trevik
