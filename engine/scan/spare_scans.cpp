/*
 * Host-side scans that set the per-zone usable counts: the 427 half-block scan, the 421 downgrade
 * scan, and the paired-zone scans. The paired-zone scans read the bad map from each block's last
 * page, then treat a block and its partner, offset zones further on, as one pair. Each scan checks
 * geometry first, walks, builds ZoneTables in the layout it checked, and writes the usable counts
 * through BudgetUsable or Apply508Rule421.
 */
#include "engine/scan/spare_scans.h"

#include <vector>

#include "devlink/commands/device_commands.h"
#include "devlink/device_record.h"
#include "engine/common/flash_rules.h"
#include "engine/common/geometry_check.h"
#include "engine/common/guarded_command.h"
#include "engine/scan/host_scans.h"
#include "engine/scan/scan_kernel.h"
#include "engine/scan/scan_steps.h"
#include "engine/scan/usable_rules.h"
#include "engine/scan/zone_decisions.h"

namespace trevik {

namespace {

constexpr unsigned kHostScanNeeds = kNeedPages | kNeedBlocks | kNeedChips | kNeedZones;

// Zones pair with the zone two further on (one with two zones a chip), in
// groups of four (two) zones; the groups must not cross a chip.
unsigned PairOffset(const DeviceRecord& record) { return record.zonesPerChip == 2 ? 1 : 2; }

// Zones per chip must be a multiple of the group size: 4 zones at offset 2 pass, and 6 are
// refused. All zones must also fit in totalBlocks, checked as a 64-bit product, so every partner
// block lies on the disk.
bool RequirePairGeometry(DeviceRecord& record, ZoneLayout layout) {
  if (!RequireScanGeometry(record, kHostScanNeeds, layout)) return false;
  if (record.zonesPerChip % (2 * PairOffset(record)) == 0 &&
      uint64_t{record.blocksPerZone} * record.zonesPerChip * record.chipCount <= record.totalBlocks)
    return true;
  RefuseGeometry(record);
  return false;
}

// Map pass and pair pass of the paired-zone scans: one bad member makes the
// pair bad; the good member is marked at its last page. Each pair counts once
// in its zone and once in its partner zone. False when a command failed.
bool ScanPairs(DeviceRecord& record, ZoneTables& tables) {
  StepBuffer spare(16);
  HostScan scan(record, 0);
  std::vector<uint16_t> unused;
  const uint32_t before = record.totalBadBlocks;
  // A zoneBlocks of 0 makes one zone; this pass only fills the bad map from the last-page spares.
  if (!WalkBlocks(record, 0, scan.SpareTest(ScanPage::kLast), unused)) return false;
  record.totalBadBlocks = before;  // the map pass counts nothing

  const unsigned offset = PairOffset(record);
  const uint32_t zoneBlocks = record.blocksPerZone;
  for (size_t zone = 0; zone < tables.zones(); ++zone) {
    // Only the first offset zones of each group lead. With offset 2, zones 0 and 1 pair with 2 and
    // 3, and zones 4 and 5 pair with 6 and 7.
    if (zone % (2 * offset) >= offset) continue;
    const size_t partnerZone = PartnerZone(static_cast<unsigned>(zone), offset);
    uint32_t count = 0;
    for (uint32_t i = zone * zoneBlocks; i < (zone + 1) * zoneBlocks; ++i) {
      // With zones of 1024 blocks and offset 2, block 5 pairs with block 2053.
      const uint32_t partner = i + offset * zoneBlocks;
      const bool badI = record.IsBlockBad(i), badP = record.IsBlockBad(partner);
      if (!badI && !badP) continue;
      ++count;
      // A pair with both members bad counts once and marks nothing.
      if (badI && badP) continue;
      const uint32_t good = badI ? partner : i;
      // This is the good member's last page: with stride 64 and 64 pages per block, block 10's
      // last page is 703.
      const uint32_t page = good * uint32_t{record.blockStride} + record.pagesPerBlock - 1;
      // A stop or failure here ends the scan with only the pairs marked so far.
      if (!SendUnlessStopped(record, [&] { MarkBadBlock(page, 1, &record); })) return false;
      record.MarkBlockBad(good);
    }
    tables.StoreBad(zone, static_cast<uint16_t>(count));
    tables.StoreBad(partnerZone, static_cast<uint16_t>(count));
    // Added twice, because the pair counts in both zones.
    record.totalBadBlocks += 2 * count;
  }
  return true;
}

}  // namespace

void RunPairedZoneScan(DeviceRecord& record, PairedReserve which) {
  if (!RequirePairGeometry(record, ZoneLayout::kDoubled)) return;
  record.SetPhase(PHASE_CHKBLK, 0);
  record.usableBlocksPerZone = 508;
  ZoneTables tables(record, ZoneLayout::kDoubled);
  if (!ScanPairs(record, tables)) return;

  DeviceParamRecord& params = which == PairedReserve::kJQMUFD ? g_paramJQMUFD : g_param421;
  const int32_t t = ToleranceOf(params);
  const int32_t reserve =
      TakeReserve(params, which == PairedReserve::kJQMUFD ? RaisedHalf(t, 24, 64, 8) : RaisedHalf(t, 12, 24, 8));
  std::vector<uint16_t> usable;
  // Usable counts are moved between paired zones and written only when BudgetUsable succeeds;
  // EndPass is sent either way.
  if (BudgetUsable(record, tables, 504, reserve, &usable)) {
    MovePairedBlocks(usable, tables.bad, PairOffset(record), 504);
    tables.WriteUsable(record, usable);
  }
  if (!EndPass(record, true)) return;
  record.SetPercent(100);
}

void RunPairedZoneScan1016(DeviceRecord& record) {
  if (!RequirePairGeometry(record, ZoneLayout::kChip)) return;
  record.SetPhase(PHASE_CHKBLK, 0);
  record.usableBlocksPerZone = 1016;
  ZoneTables tables(record, ZoneLayout::kChip);
  if (!ScanPairs(record, tables)) return;

  const int32_t reserve = MinusEightOver24(ToleranceOf(g_param421));
  std::vector<uint16_t> usable;
  if (BudgetUsable(record, tables, 1016, reserve, &usable)) tables.WriteUsable(record, usable);
  if (!EndPass(record, true)) return;
  record.SetPercent(100);
}

void RunHalfBlockScan427(DeviceRecord& record) {
  if (!RequireScanGeometry(record, kHostScanNeeds, ZoneLayout::kChip)) return;
  record.SetPhase(PHASE_CHKBLK, 0);
  record.usableBlocksPerZone = 1016;
  HostScan scan(record, HostScan::kMarks);
  std::vector<uint16_t> zoneBad;
  // With endOnStop set, a stop after any block ends the scan with no tables written.
  if (!WalkBlocks(record, record.blocksPerZone, scan.HalfBlockTest(), zoneBad, true)) return;
  ZoneTables tables(record, ZoneLayout::kChip);
  tables.StoreAll(zoneBad);
  const int32_t reserve = HalfBlockReserve(ToleranceOf(g_param427));
  std::vector<uint16_t> usable;
  // No EndPass is sent here, and percent goes to 100 even when BudgetUsable fails.
  if (BudgetUsable(record, tables, 1008, reserve, &usable)) tables.WriteUsable(record, usable);
  record.SetPercent(100);
}

void CheckBadBlocks421(DeviceRecord& record) {
  const uint8_t flags = record.flashFlags;
  // Paired-zone flash is excluded here: no 4K pages, two half blocks, and a chip code above 0x14.
  const bool pairedZones = !(flags & FLASH_PAGE_4K) && (flags & FLASH_TWO_HALF_BLOCKS) && record.chipCode > 0x14;
  // Runs only with half-size zones and DGSupprt switched on.
  if (!(flags & FLASH_HALF_SIZE_ZONES) || !SwitchOn(g_param421.DGSupprt) || pairedZones) return;
  if (!RequireScanGeometry(record, kHostScanNeeds, ZoneLayout::kDoubled)) return;
  record.SetPhase(PHASE_CHKBLK, 0);
  record.usableBlocksPerZone = 508;

  uint8_t value[16] = {};
  if (!SendUnlessStopped(record, [&] { ReadRegister(0xD1, 2, value, &record); })) return;
  // A first byte of 0 or 0xFF becomes 1; any other first byte is used as it is, so 3 stays 3.
  const int32_t d = (value[0] == 0 || value[0] == 0xFF) ? 1 : value[0];

  HostScan scan(record, HostScan::kMarks);
  std::vector<uint16_t> zoneBad;
  if (!WalkBlocks(record, record.blocksPerZone, scan.DowngradeTest(), zoneBad)) return;
  ZoneTables tables(record, ZoneLayout::kDoubled);
  tables.StoreAll(zoneBad);
  // d goes to Apply508Rule421 together with the walked counts.
  Apply508Rule421(record, tables, g_param421, d);
}

}  // namespace trevik
