/*
 * Reads the controller's bad-block map in ranges of 64 blocks, chip by chip, with either the check
 * or the erase command, each optionally preceded by ScanBlockRange. Each reply's mask is ORed into
 * badBlockMap. RequireRangeGeometry guards every reader, so the range loop always steps down
 * exactly to zero. WorstPlaneBadCount then counts the map's bad blocks per plane within each chip.
 */
#include "engine/scan/range_map.h"

#include <algorithm>
#include <vector>

#include "devlink/commands/device_commands.h"
#include "devlink/device_record.h"
#include "engine/common/guarded_command.h"
#include "engine/common/step_buffer.h"
#include "engine/scan/scan_kernel.h"

namespace trevik {

namespace {

constexpr uint32_t kRangeBlocks = 64;

enum class RangeCommand { kCheck, kErase };

bool ReadRanges(DeviceRecord& record, bool scanFirst, RangeCommand command) {
  StepBuffer reply;
  // This division is exact, because RequireRangeGeometry demands that perChip be a multiple of 64
  // and that perChip × chipCount equal totalBlocks.
  const uint32_t perChip = record.totalBlocks / record.chipCount;
  // Page step per range, for example 64 blocks × 128 pages / 2 planes = 4096 pages.
  const uint32_t pagesPerRange = kRangeBlocks * record.pagesPerBlock / record.planes;
  uint32_t badTotal = 0;
  uint64_t done = 0;
  // The word index runs on across chips, so range n of the disk fills badBlockMap[n].
  size_t word = 0;
  for (uint8_t chip = 0; chip < record.chipCount; ++chip) {
    uint32_t page = 0;
    for (uint32_t left = perChip; left > 0; left -= kRangeBlocks, page += pagesPerRange, ++word) {
      if (scanFirst) {
        reply.Fill(0);
        if (!SendUnlessStopped(record, [&] { ScanBlockRange(reply.data(), chip, kRangeBlocks, page, &record); }))
          return false;
      }
      reply.Fill(0);
      bool read = false;
      const bool ok = ReadUnlessStopped(record, read, [&] {
        if (command == RangeCommand::kCheck)
          CheckBlockRange(reply.data(), chip, kRangeBlocks, page, &record);
        else
          EraseBlockRange(reply.data(), chip, kRangeBlocks, page, &record);
      });
      // A stop or failure ends the read with the map only partly filled.
      if (!ok || !read) return false;
      const auto* result = reinterpret_cast<const RangeResult*>(reply.data());
      badTotal += result->badCount;
      record.badBlockMap[word] |= result->BadMask();
      done += kRangeBlocks;
      // With 8192 blocks, 64 done gives 0 percent and 128 done gives 1.
      record.SetPercent(PercentOf(done, record.totalBlocks));
      // This holds the running sum of the reply counts; it replaces the earlier total rather than
      // adding to it.
      record.totalBadBlocks = badTotal;
    }
  }
  return true;
}

}  // namespace

bool RequireRangeGeometry(DeviceRecord& record) {
  if (!RequireScanGeometry(record, kNeedBlocks | kNeedChips)) return false;
  const uint32_t perChip = record.totalBlocks / record.chipCount;
  if (record.planes > 0 && perChip > 0 && perChip % kRangeBlocks == 0 &&
      perChip * uint64_t{record.chipCount} == record.totalBlocks)
    return true;
  RefuseGeometry(record);
  return false;
}

bool ReadControllerBadBlockMap(DeviceRecord& record, bool suppressScan) {
  return RequireRangeGeometry(record) && ReadRanges(record, !suppressScan, RangeCommand::kCheck);
}

bool EraseAndReadBadBlockMap(DeviceRecord& record, bool suppressScan) {
  return RequireRangeGeometry(record) && ReadRanges(record, !suppressScan, RangeCommand::kErase);
}

bool EraseAndReadBadBlockMapNoScan(DeviceRecord& record) { return EraseAndReadBadBlockMap(record, true); }

uint32_t WorstPlaneBadCount(const DeviceRecord& record) {
  if (record.chipCount == 0 || record.planes == 0) return 0;
  const uint32_t perChip = record.totalBlocks / record.chipCount;
  uint32_t worst = 0;
  std::vector<uint32_t> counts(record.planes);
  for (uint32_t chip = 0; chip < record.chipCount; ++chip) {
    std::fill(counts.begin(), counts.end(), 0);
    for (uint32_t i = 0; i < perChip; ++i)
      if (record.IsBlockBad(chip * perChip + i)) worst = std::max(worst, ++counts[i % record.planes]);
  }
  return worst;
}

}  // namespace trevik
