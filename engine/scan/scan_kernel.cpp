/*
 * Shared machinery of the scans. It provides geometry checks that also require a table cell for
 * every zone, spare and page reads sent through SendJudged, pattern probes, and the block walk
 * that fills the bad map and per-zone counts. It also holds the statistics that pick the reserve
 * rule and ZoneTables, which maps each zone to a cell of zoneTable or zoneTable2. Scans check
 * geometry first, then walk, then build ZoneTables in the same layout and write the usable counts
 * back.
 */
#include "engine/scan/scan_kernel.h"

#include <algorithm>
#include <cstring>

#include "devlink/commands/device_commands.h"
#include "devlink/info_block/zone_layout.h"
#include "devlink/stop_flag.h"
#include "shared/platform/clock.h"
#include "engine/common/geometry_check.h"
#include "engine/common/guarded_command.h"

namespace trevik {

namespace {

constexpr uint32_t kSecondCopyBlock = 4096;

// The doubled layout gives each chip two rows of cells.
bool SlotsFor(const DeviceRecord& record, ZoneLayout layout, std::vector<ZoneSlot>* slots) {
  return ZoneSlots(record.zonesPerChip, record.chipCount, layout == ZoneLayout::kDoubled, slots);
}

}  // namespace

bool RequireScanGeometry(DeviceRecord& record, unsigned needs) { return RequireGeometry(record, needs); }

bool RequireScanGeometry(DeviceRecord& record, unsigned needs, ZoneLayout layout) {
  // ZoneSlots needs the chip and zone counts, so they are always required here; the slot list
  // itself is discarded.
  if (!RequireGeometry(record, needs | kNeedChips | kNeedZones)) return false;
  std::vector<ZoneSlot> slots;
  if (SlotsFor(record, layout, &slots)) return true;
  RefuseGeometry(record);
  return false;
}

std::optional<Verdict> ReadSpare(DeviceRecord& record, uint32_t page, StepBuffer& spare, bool zeroFirst) {
  if (zeroFirst) spare.Fill(0);
  return SendJudged(record, [&] { ReadSpareArea(page, spare.data(), &record); });
}

std::optional<Verdict> ReadOnePage(DeviceRecord& record, uint32_t page, StepBuffer& buffer) {
  return SendJudged(record, [&] { ReadPages(page, 1, buffer.data(), 0, &record); });
}

PatternWord HostPatternWord(const DeviceRecord& record) {
  return record.blockStride == 64 ? kPatternUnitA : kPatternUnitB;
}

bool CarriesPattern(const StepBuffer& page, PatternWord pattern) {
  // Needs four bytes at the offset, so offset 2032 needs a page of at least 2036 bytes.
  if (pattern.offset + 4 > page.size()) return false;
  const uint8_t* p = page.data() + pattern.offset;
  // The word is assembled byte by byte as little-endian, whatever the host byte order.
  const uint32_t word = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
  return word == pattern.word;
}

Probe ProbePage(DeviceRecord& record, uint32_t page, StepBuffer& buffer, PatternWord pattern) {
  // Zeroed so that bytes the read leaves unwritten hold no earlier page's data.
  buffer.Fill(0);
  // Only a kFailed verdict fails the probe.
  if (ReadOnePage(record, page, buffer) == Verdict::kFailed) return Probe::kFailed;
  return CarriesPattern(buffer, pattern) ? Probe::kPresent : Probe::kAbsent;
}

Probe ProbeBlock4096(DeviceRecord& record, StepBuffer& buffer, PatternWord pattern) {
  // Block 4096 exists only on disks with more than 4096 blocks; a disk of exactly 4096 blocks
  // gives kAbsent with no read.
  if (record.totalBlocks <= kSecondCopyBlock) return Probe::kAbsent;
  return ProbePage(record, uint32_t{record.blockStride} * kSecondCopyBlock, buffer, pattern);
}

uint32_t PercentOf(uint64_t done, uint64_t total) {
  // The 64-bit product keeps done × 100 from overflowing; 3 done of 8 gives 37.
  return total == 0 ? 0 : static_cast<uint32_t>(done * 100 / total);
}

bool WalkBlocks(DeviceRecord& record, uint32_t zoneBlocks, const BlockTest& test, std::vector<uint16_t>& zoneBad,
                bool endOnStop) {
  uint32_t count = 0;
  auto endZone = [&] {
    record.totalBadBlocks += count;
    zoneBad.push_back(static_cast<uint16_t>(count));
    count = 0;
  };
  uint32_t block = 0;
  for (; block < record.totalBlocks; ++block) {
    // Closes the previous zone before testing the boundary block. A zoneBlocks of 0 keeps one zone
    // for the whole disk. With 2048 blocks and zones of 1024, zones close at block 1024 and after
    // the loop, giving two entries.
    if (block > 0 && zoneBlocks && block % zoneBlocks == 0) endZone();
    record.SetPercent(PercentOf(block, record.totalBlocks));
    const Verdict verdict = test(block, block * uint32_t{record.blockStride});
    // Returns without closing the current zone, so its count never reaches totalBadBlocks.
    if (verdict == Verdict::kFailed || verdict == Verdict::kUnread) return false;
    if (verdict == Verdict::kBad) {
      ++count;
      record.MarkBlockBad(block);
    }
    if (endOnStop && StopRequested()) {
      // Counts the block just judged, so the walk returns true only when the stop came on the last
      // block.
      ++block;
      break;
    }
  }
  // No entry is added when the disk has no blocks.
  if (block > 0) endZone();
  return block == record.totalBlocks;
}

ZoneStats StatsOf(const std::vector<uint16_t>& zoneBad, uint32_t totalBlocks, uint32_t zoneBlocks) {
  ZoneStats stats;
  for (uint16_t count : zoneBad) stats.worst = std::max<int64_t>(stats.worst, count);
  // With counts {4, 5}, worst is 5 and zone0 is 6, so RuleFor picks the zone-0 rule with W 6. With
  // {3, 5}, zone0 is 5, which is not above 5, so W is the largest count, 5.
  if (!zoneBad.empty() && totalBlocks >= zoneBlocks) stats.zone0 = int64_t{zoneBad[0]} + 2;
  return stats;
}

ZoneRule RuleFor(const ZoneStats& stats) {
  return stats.zone0 > stats.worst ? ZoneRule::kZoneZero : ZoneRule::kLargest;
}

ZoneTables::ZoneTables(const DeviceRecord& record, ZoneLayout layout) : layout_(layout) {
  std::vector<ZoneSlot> slots;
  // A refused geometry leaves every list empty, so zones() returns 0.
  if (!SlotsFor(record, layout, &slots)) return;  // callers checked the geometry first
  bad.assign(slots.size(), 0);
  for (const ZoneSlot& slot : slots) {
    tables_.push_back(slot.table);
    rows_.push_back(slot.row);
    columns_.push_back(slot.column);
  }
}

void ZoneTables::StoreAll(const std::vector<uint16_t>& zoneBad) {
  for (size_t z = 0; z < zoneBad.size(); ++z) StoreBad(z, zoneBad[z]);
}

int64_t ZoneTables::BadTotal() const {
  int64_t total = 0;
  for (uint16_t count : bad) total += count;
  return total;
}

void ZoneTables::WriteUsable(DeviceRecord& record, const std::vector<uint16_t>& usable, bool clear) const {
  if (clear) std::memset(record.zoneTable, 0, sizeof record.zoneTable);
  if (clear && layout_ == ZoneLayout::kDoubled) std::memset(record.zoneTable2, 0, sizeof record.zoneTable2);
  for (size_t z = 0; z < usable.size() && z < tables_.size(); ++z) {
    // Table index 0 means zoneTable and any other index zoneTable2; usable entries beyond the
    // zones are ignored.
    uint16_t(&table)[4][8] = tables_[z] == 0 ? record.zoneTable : record.zoneTable2;
    table[rows_[z]][columns_[z]] = usable[z];
  }
}

uint16_t ZoneTables::SmallestUsable(const DeviceRecord& record) const {
  uint16_t smallest = UINT16_MAX;
  for (size_t z = 0; z < tables_.size(); ++z) {
    const uint16_t(&table)[4][8] = tables_[z] == 0 ? record.zoneTable : record.zoneTable2;
    smallest = std::min(smallest, table[rows_[z]][columns_[z]]);
  }
  // Returns 0 when there are no zones, rather than UINT16_MAX.
  return tables_.empty() ? 0 : smallest;
}

int32_t TakeReserve(DeviceParamRecord& params, const Reserve& reserve) {
  // The write-back happens only when the rule produced one.
  if (reserve.store) StoreTolerance(params, *reserve.store);
  return reserve.r;
}

bool RunControllerScan(DeviceRecord& record, bool mode1, uint32_t msPerChip) {
  // A set stop flag skips both the command and the wait, and the call still reports success.
  if (StopRequested()) return true;
  if (!SendAlways(record, [&] { mode1 ? StartBadBlockScanMode1(&record) : StartBadBlockScan(&record); }))
    return false;
  // For example, 2 chips at 10000 ms wait 20 s.
  SleepMs(record.chipCount * msPerChip);
  return true;
}

bool EndPass(DeviceRecord& record, bool guarded) {
  // The reply is discarded.
  uint8_t unused[16] = {};
  auto send = [&] { EndBlockPass(unused, &record); };
  return guarded ? SendUnlessStopped(record, send) : SendAlways(record, send);
}

}  // namespace trevik
