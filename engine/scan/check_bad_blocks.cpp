// The second bad-block step of the QD426 and QD421 flows: a branch by flash
// type, flags and chip code, and the ChkL2Pblk pass of the QD426 family.
#include <cstdint>

#include "devlink/commands/device_commands.h"
#include "devlink/device_record.h"
#include "engine/common/flash_rules.h"
#include "engine/common/geometry_check.h"
#include "engine/common/guarded_command.h"
#include "engine/common/step_buffer.h"
#include "engine/scan/l2p_scan.h"
#include "engine/scan/plane_scan.h"
#include "engine/scan/scan_kernel.h"
#include "engine/scan/scan_steps.h"
#include "engine/scan/spare_scans.h"
#include "engine/scan/usable_rules.h"
#include "params/device_param_record.h"

namespace trevik {

namespace {

// Counts the bad entries (top bit set) among 1024 entries from `first`.
uint32_t BadEntries(const StepBuffer& table, uint32_t first) {
  uint32_t bad = 0;
  for (uint32_t e = first; e < first + 1024; ++e) bad += (table.data()[2 * e] & 0x80) ? 1 : 0;
  return bad;
}

// The QD426 Chkblk step reads no block of small-page flash outside types
// 0x60-0x63 (it only takes its reserve from Tolerance): the controller's
// tables are then the only count of the bad blocks, and the disk must not
// offer more blocks than they leave good.
bool FirstStepScannedNothing(const DeviceRecord& record) {
  return record.pageSize == 512 && !(record.flashFlags & FLASH_MARK_IN_LAST_PAGE) && !IsSmallPage60(record.flashType);
}

// Reads the logical-to-physical table of every zone. The last zone read
// fails when its bad entries exceed what the first scan left unused
// (1016 - usable); every zone fails when it cannot hold the usable blocks
// the disk offers, the only test when the first scan counted nothing.
void CheckL2PTables(DeviceRecord& record) {
  if (!RequireScanGeometry(record, kNeedSectors | kNeedBlocks | kNeedChips | kNeedZones)) return;
  record.l2pBadEntries = 0;
  const uint64_t zoneSectors = uint64_t{record.logicalBlocksPerZone} * record.blockStride;
  const uint64_t end = uint64_t{record.chipCount} * record.zonesPerChip * zoneSectors;
  const int64_t usable = static_cast<int16_t>(record.usableBlocksPerZone);
  StepBuffer buffer;
  bool overRoom = false;
  uint32_t lastBad = 0;
  // A table the stop flag kept unread ends the pass without a verdict.
  auto readZone = [&](uint64_t lba, uint32_t firstEntry) {
    const uint32_t sector = static_cast<uint32_t>(lba);
    if (!SendUnlessStopped(record, [&] { ReadSectors(sector, 1, buffer.data(), 0, &record); })) return false;
    buffer.Fill(0);
    bool read = false;
    if (!ReadUnlessStopped(record, read, [&] { ReadL2PTable(buffer.data(), &record); }) || !read) return false;
    lastBad = BadEntries(buffer, firstEntry);
    record.l2pBadEntries += lastBad;
    overRoom = overRoom || usable > ZoneRoom(record.blocksPerZone, lastBad, lba == 0);
    return true;
  };
  if (!readZone(0, 0)) return;
  record.SetPhase(PHASE_CHK_L2P_BLK, 0);
  for (uint64_t lba = zoneSectors; zoneSectors && lba < end && lba <= UINT32_MAX; lba += zoneSectors) {
    record.SetPercent(PercentOf(lba, end));
    if (!readZone(lba, 1024)) return;
  }
  const bool lastOverLimit = !FirstStepScannedNothing(record) && int64_t{lastBad} > 1016 - usable;
  if (overRoom || lastOverLimit) record.AddError(DEVERR_L2P_TABLE);
  record.SetPercent(100);
}

}  // namespace

void CheckBadBlocks(DeviceRecord& record) {
  const uint8_t flags = record.flashFlags;
  const uint8_t chip = record.chipCode;
  if (IsPlaneFlashType(record.flashType)) return RunPlaneScan(record, PlaneScanMode::kChkblk);
  if (!(flags & FLASH_PAGE_4K) && (flags & FLASH_TWO_HALF_BLOCKS) && chip > 0x14)
    return RunPairedZoneScan(record, PairedReserve::k421);
  if (chip == 0x12 && (record.flashType == 0x26 || record.flashType == 0x27) && (flags & FLASH_MARK_IN_LAST_PAGE))
    return RunPairedZoneScan1016(record);
  if ((flags & FLASH_HALF_SIZE_ZONES) && SwitchOn(g_param421.DGSupprt)) return;
  if (RecordFamilyOf(chip) == FAMILY_421) return RunL2PScan(record, L2PFamily::k421);
  if (RecordFamilyOf(chip) == FAMILY_426 && (record.pageSize != 512 || FirstStepScannedNothing(record)))
    return CheckL2PTables(record);
}

void CheckBadBlocks427(DeviceRecord& record) {
  if (RecordFamilyOf(record.chipCode) != FAMILY_427) return;
  if (record.flashFlags & FLASH_TWO_HALF_BLOCKS) return RunHalfBlockScan427(record);
  RunL2PScan(record, L2PFamily::k427);
}

void CheckBadBlocksJQMUFD(DeviceRecord& record) {
  if (RecordFamilyOf(record.chipCode) != FAMILY_JQMUFD) return;
  if ((record.flashFlags & FLASH_TWO_HALF_BLOCKS) && record.chipCode > 0x70)
    return RunPairedZoneScan(record, PairedReserve::kJQMUFD);
  RunL2PScan(record, L2PFamily::kJQMUFD);
}

}  // namespace trevik
