// "Scan Block": the read-only twin of the Chkblk steps. It reads spare
// areas, pages or the controller's range maps, refills the bad-block map and
// count, checks the zone counts against the family's Tolerance and ends the
// job itself. It never marks, erases or writes a block.
#include <vector>

#include "devlink/commands/command_replies.h"
#include "devlink/device_record.h"
#include "engine/common/flash_rules.h"
#include "engine/common/geometry_check.h"
#include "engine/common/job_end.h"
#include "engine/scan/host_scans.h"
#include "engine/scan/plane_scan.h"
#include "engine/scan/scan_kernel.h"
#include "engine/scan/scan_steps.h"
#include "engine/scan/usable_rules.h"
#include "engine/scan/zone_decisions.h"
#include "params/device_param_record.h"

namespace trevik {

namespace {

// Every walk needs pages, blocks and zones set.
constexpr unsigned kWalkNeeds = kNeedPages | kNeedBlocks | kNeedZones;
// Wait per chip after StartBadBlockScan, so 2 chips wait 20 s.
constexpr uint32_t kControllerScanMs = 10000;

bool IsChip421(const DeviceRecord& r) { return RecordFamilyOf(r.chipCode) == FAMILY_421; }
bool HalfSizeZones(const DeviceRecord& r) { return r.flashFlags & FLASH_HALF_SIZE_ZONES; }

// What a walk left for the check: its zone counts, in half zones or whole
// zones, and the table layout they were stored in (none: not stored).
struct Walked {
  // Bad counts per walked zone, in walk order.
  std::vector<uint16_t> zoneBad;
  // The zone size the walk used; StatsOf needs it to tell whether zone 0 was walked whole.
  uint32_t zoneBlocks = 0;
  // Only stored counts are copied into the ZoneTables that Tables() builds; otherwise its counts
  // stay 0.
  bool stored = false;
  ZoneLayout layout = ZoneLayout::kChip;
};

// One Scan Block job. Run picks a walk by flash type and flags, the walk fills walked_, and the
// final check turns the counts into usable counts, reserve errors and EndPass. Each path returns
// at the first failed geometry check, walk or command, and the later steps are not sent.
class ScanBlockJob {
 public:
  // scan_ runs the default host tests; strict_ is used only after a controller scan for a disk
  // whose pattern was found.
  explicit ScanBlockJob(DeviceRecord& record) : r_(record), scan_(record, 0), strict_(record, HostScan::kStrict) {}

  // The order matters: a plane flash type goes to the range scan whatever its flags, and the 0x0E
  // density nibble is checked only when the last-page flag is clear.
  void Run() {
    const uint8_t type = r_.flashType & 0xFF;
    if (IsPlaneFlashType(r_.flashType)) return RunPlaneScan(r_, PlaneScanMode::kScanBlock);
    if (IsSmallPage60(r_.flashType)) return SmallPage();
    if (r_.flashFlags & FLASH_MARK_IN_LAST_PAGE) return LastPage();
    if ((type & 0x0F) == 0x0E) return Pattern();
    SpareArea();
  }

 private:
  // A stored walk must also fit its layout's cells, because Tables() will place its counts there.
  // The counts are appended to walked_.zoneBad.
  bool Walk(const BlockTest& test, uint32_t zoneBlocks, ZoneLayout layout, bool store) {
    const bool geometry = store ? RequireScanGeometry(r_, kWalkNeeds, layout) : RequireScanGeometry(r_, kWalkNeeds);
    if (!geometry) return false;
    r_.SetPhase(PHASE_CHKBLK, 0);
    walked_.zoneBlocks = zoneBlocks;
    walked_.stored = store;
    walked_.layout = layout;
    return WalkBlocks(r_, zoneBlocks, test, walked_.zoneBad);
  }
  bool WalkHalfZones(const BlockTest& test) {
    // Uses zones of half blocksPerZone, so 1024 gives 512; the counts are not stored in the
    // tables.
    return RequireScanGeometry(r_, kWalkNeeds) && Walk(test, r_.blocksPerZone / 2u, ZoneLayout::kChip, false);
  }

  ZoneTables Tables() const {
    // The tables are rebuilt on each call, in the walk's layout.
    ZoneTables tables(r_, walked_.layout);
    if (walked_.stored) tables.StoreAll(walked_.zoneBad);
    return tables;
  }
  void FlagExceeded(const ZoneTables& tables, int32_t reserve) {
    // The comparison is done in 64 bits: 8 zones with reserve 24 allow 192 bad blocks, and 193
    // adds the error.
    if (tables.BadTotal() > static_cast<int64_t>(tables.zones()) * reserve) r_.AddError(DEVERR_RESERVE_EXCEEDED);
  }
  void EndPassAt100() {
    // Percent reaches 100 only when EndPass was sent and succeeded; with the stop flag set it is
    // not sent.
    if (EndPass(r_, true)) r_.SetPercent(100);
  }

  void SmallPage() {
    if (!Walk(scan_.SpreadSpareTest(), r_.blocksPerZone, ZoneLayout::kChip, false)) return;
    const ZoneStats stats = StatsOf(walked_.zoneBad, r_.totalBlocks, walked_.zoneBlocks);
    const int32_t reserve = TakeReserve(g_param421, SmallPageReserve(ToleranceOf(g_param421)));
    // W is either zone 0's count plus 2 or the largest zone count, as RuleFor chose.
    const UsableResult result = ApplyReserveRule(WFor(stats), reserve, 508, 1);
    r_.usableBlocksPerZone = result.usable;
    r_.AddError(result.errors);
    EndPassAt100();
  }

  void LastPage() {
    const bool half = HalfSizeZones(r_);
    // Half-size zones use the doubled layout and 508 usable blocks; other disks use the chip
    // layout and 1016.
    const ZoneLayout layout = half ? ZoneLayout::kDoubled : ZoneLayout::kChip;
    if (!RequireScanGeometry(r_, kWalkNeeds, layout)) return;
    r_.usableBlocksPerZone = half ? 508 : 1016;
    if (!Walk(scan_.SpareTest(ScanPage::kLast), r_.blocksPerZone, layout, true)) return;
    const int32_t t = ToleranceOf(g_param421);
    // Only the half-zone branch goes through TakeReserve, which may write a Tolerance back.
    const int32_t reserve = half ? TakeReserve(g_param421, RaisedHalf(t, 24, 24, 8)) : MinusEightOver24(t);
    FlagExceeded(Tables(), reserve);
    EndPassAt100();
  }

  void Pattern() {
    if (!RequireScanGeometry(r_, kWalkNeeds)) return;
    // A failed probe ends the job before any walk.
    if (!scan_.ProbeHostPattern()) return;
    // Chip codes that match neither branch walk nothing and go straight to FinalCheck with no
    // counts.
    if (r_.chipCode == 0x10) {
      if (!WalkHalfZones(scan_.PatternTest())) return;
    } else if (IsChip421(r_)) {
      if (!RequireScanGeometry(r_, kWalkNeeds, ZoneLayout::kChip)) return;
      r_.usableBlocksPerZone = 1016;
      r_.SetPhase(PHASE_CHKBLK, 0);
      HostScan* test = &scan_;
      if (scan_.patternPresent()) {
        // With the pattern present, the controller scan runs first and the walk then uses the
        // strict test.
        if (!RunControllerScan(r_, false, kControllerScanMs)) return;
        test = &strict_;
      }
      if (!Walk(test->SpareTest(ScanPage::kFirst), r_.blocksPerZone, ZoneLayout::kChip, true)) return;
    }
    FinalCheck();
  }

  void SpareArea() {
    const uint8_t chip = r_.chipCode;
    const uint8_t density = r_.flashType & 0x0F;
    // Chips below 0x11 outside FAMILY_426 take no walk and only reach FinalCheck.
    if (FlowFamilyOf(chip) == FAMILY_426) {
      if (!WalkHalfZones(scan_.SpareTest(ScanPage::kFirst))) return;
    } else if (chip >= 0x11 && !HalfSizeZones(r_) && density < 6) {
      if (!WalkHalfZones(scan_.SpareTest(ScanPage::kFirst))) return;
    } else if (chip >= 0x11 && !HalfSizeZones(r_)) {
      if (!RequireScanGeometry(r_, kWalkNeeds, ZoneLayout::kChip)) return;
      r_.usableBlocksPerZone = 1016;
      // Two-half-block flash leaves through HalfBlocks and never reaches FinalCheck.
      if (r_.flashFlags & FLASH_TWO_HALF_BLOCKS) return HalfBlocks();
      if (!Walk(scan_.SpareTest(ScanPage::kFirst), r_.blocksPerZone, ZoneLayout::kChip, true)) return;
    } else if (chip >= 0x11) {
      if (!RequireScanGeometry(r_, kWalkNeeds, ZoneLayout::kDoubled)) return;
      r_.usableBlocksPerZone = 508;
      if (!Walk(scan_.DowngradeTest(), r_.blocksPerZone, ZoneLayout::kDoubled, true)) return;
    }
    FinalCheck();
  }

  void HalfBlocks() {
    if (!Walk(scan_.HalfBlockTest(), r_.blocksPerZone, ZoneLayout::kChip, true)) return;
    // The reserve comes from the 427 family's Tolerance, not the 421 family's.
    FlagExceeded(Tables(), HalfBlockReserve(ToleranceOf(g_param427)));
    EndPassAt100();
  }

  void FinalCheck() {
    // Set again for 421-family chips without half-size zones, whichever walk ran.
    if (IsChip421(r_) && !HalfSizeZones(r_)) r_.usableBlocksPerZone = 1016;
    if (FlowFamilyOf(r_.chipCode) == FAMILY_426) {
      HalfZoneCheck();
    } else if (IsChip421(r_)) {
      // When Check421 has ended the job, no EndPass is sent.
      if (!Check421()) return;
    }
    EndPassAt100();
  }

  // The reserve rule of the QD426 host scans over the half-zone counts.
  void HalfZoneCheck() {
    const bool densityE = (r_.flashType & 0x0F) == 0x0E;
    // Density 0x0E or chip 0x10 uses the 421 parameters; all other disks use the 426 parameters.
    const DeviceParamRecord& params = (densityE || r_.chipCode == 0x10) ? g_param421 : g_param426;
    const ZoneStats stats = StatsOf(walked_.zoneBad, r_.totalBlocks, walked_.zoneBlocks);
    const int32_t reserve = ScanBlockHalfZoneReserve(ToleranceOf(params), r_.capacity, densityE, RuleFor(stats));
    // The usable base is 506 for density 0x0E and 510 otherwise.
    const UsableResult result = ApplyReserveRule(WFor(stats), reserve, densityE ? 506 : 510, 2);
    r_.usableBlocksPerZone = result.usable;
    r_.AddError(result.errors);
  }

  // False when the per-chip formula ended the job (0x40).
  bool Check421() {
    if (!RequireScanGeometry(r_, kNeedChips | kNeedZones, walked_.layout)) return false;
    const ZoneTables tables = Tables();
    const int32_t t = ToleranceOf(g_param421);
    // 508 with half-size zones means a doubled-layout walk; that branch only flags a reserve
    // excess.
    if (r_.usableBlocksPerZone == 508 && HalfSizeZones(r_)) {
      FlagExceeded(tables, TakeReserve(g_param421, RaisedHalf(t, 8, 24, 4)));
      return true;
    }
    const int32_t reserve = TakeReserve(g_param421, Reserve1016(t, r_.flashType, 50));
    // Flash type 0x000E takes the per-chip formulas, which may end the job and return false; other
    // types spread the reserve through Distribute1016.
    if (r_.flashType == 0x000E) return ApplyChipFormulas(r_, tables, reserve, kChipFormula427);
    Distribute1016(r_, tables, reserve);
    return true;
  }

  DeviceRecord& r_;
  HostScan scan_;
  HostScan strict_;
  Walked walked_;
};

}  // namespace

void RunScanBlock(DeviceRecord& record) {
  // Zeroed first, so a path that stops early reports no usable count.
  record.usableBlocksPerZone = 0;
  ScanBlockJob(record).Run();
  // EndJob follows every path, whether or not Run finished.
  EndJob(record);
}

}  // namespace trevik
