/*
 * Runs the two controller-driven Restore bodies. RestoreType0E has the controller restore each
 * zone x blocks per command, showing the bad counts it returns. It then reloads the flash
 * configuration and rebuilds the map from each zone's logical-to-physical table through
 * L2PMapBuilder. RestoreType7X restores each chip n rows per command, then leaves the map to
 * ReadControllerBadBlockMap. Both take Normal or Complete from CompleteRestoreChosen, and each of
 * their returns goes through EndJob.
 */
#include <algorithm>
#include <cstring>

#include "devlink/commands/device_commands.h"
#include "devlink/device_record.h"
#include "devlink/stop_flag.h"
#include "engine/common/geometry_check.h"
#include "engine/common/guarded_command.h"
#include "engine/common/job_end.h"
#include "engine/common/step_buffer.h"
#include "engine/restore/restore_bodies.h"
#include "engine/restore/restore_mode.h"
#include "engine/scan/range_map.h"

namespace trevik {

namespace {

// These are the entries in one half of a table read. The first zone's entries come from the first
// half, and every later zone's come from the second, starting at entry 1024.
constexpr uint32_t kL2PEntriesPerHalf = 1024;

// Turns one half of a logical-to-physical table into map bits, counting bad
// entries per zone of blocksPerZone entries. False once the map has reached
// totalBlocks bits.
class L2PMapBuilder {
 public:
  explicit L2PMapBuilder(DeviceRecord& record) : record_(record) {}

  // Entry i's flag is the top bit of byte 2*i. bit_ carries across calls, so successive zones fill
  // consecutive map bits. Each time bit_ reaches a multiple of blocksPerZone, that zone's bad
  // count moves into totalBadBlocks.
  bool AddHalf(const uint8_t* table, uint32_t firstEntry) {
    for (uint32_t i = firstEntry; i < firstEntry + kL2PEntriesPerHalf; ++i) {
      if (bit_ >= record_.totalBlocks) return Finish();
      if (table[2 * i] & 0x80) {
        record_.MarkBlockBad(bit_);
        ++badInZone_;
      }
      ++bit_;
      if (bit_ % record_.blocksPerZone == 0) Flush();
    }
    // Reaching exactly totalBlocks at the end of a half also flushes and returns false, so the
    // caller reads no further table.
    return bit_ < record_.totalBlocks || Finish();
  }

  bool Finish() {
    Flush();
    return false;
  }

 private:
  void Flush() {
    record_.totalBadBlocks += badInZone_;
    badInZone_ = 0;
  }

  DeviceRecord& record_;
  uint32_t bit_ = 0;
  uint32_t badInZone_ = 0;
};

}  // namespace

void RestoreType0E(DeviceRecord& record) {
  if (!RequireGeometry(record, kNeedSectors | kNeedBlocks | kNeedZones)) return EndJob(record);
  record.SetPhase(PHASE_RESTORE, 0);
  const bool complete = CompleteRestoreChosen();
  const uint8_t x = complete ? 2 : 8;
  const uint8_t y = complete ? 1 : 0;
  StepBuffer buffer;
  const uint64_t blocks = uint64_t{record.blocksPerZone} * record.chipCount * record.zonesPerChip;
  uint64_t done = 0;
  uint32_t badSum = 0;
  for (uint8_t c = 0; c < record.chipCount; ++c) {
    uint16_t w = 0;
    for (uint8_t z = 0; z < record.zonesPerChip; ++z) {
      // w starts at 0 for each chip and restarts at 2 from zone 8 on. Otherwise it grows by
      // pagesPerBlock * x per command, kept to 16 bits.
      if (z == 8) w = 2;
      for (uint32_t b = 0; b < record.blocksPerZone; b += x) {
        buffer[0] = 0;
        if (!SendUnlessStopped(record, [&] { RestoreBlockRange(buffer.data(), c, z, x, y, w, &record); }))
          return EndJob(record);
        // buffer[0] carries the controller's bad count for the range, and the running sum is shown
        // in the record at once.
        badSum += buffer[0];
        record.totalBadBlocks = badSum;
        done += x;
        w = static_cast<uint16_t>(w + record.pagesPerBlock * x);
        record.SetPercent(static_cast<uint32_t>(done * 100 / blocks));
      }
    }
  }
  if (!SendUnlessStopped(record, [&] { ReloadFlashConfig(&record); })) return EndJob(record);

  record.totalBadBlocks = 0;
  buffer.Fill(0);
  if (!SendAlways(record, [&] { ReadFlashConfig(buffer.data(), &record); })) return EndJob(record);
  // The sector stride between zone tables is blockStride times the logical blocks per zone. For
  // example, a stride of 32 with 1000 logical blocks reads a table every 32000 sectors.
  const uint32_t logicalPerZone = reinterpret_cast<const FlashConfig*>(buffer.data())->LogicalBlocksPerZone();
  const uint64_t zoneSectors = uint64_t{record.blockStride} * logicalPerZone;
  const uint64_t logicalSectors = zoneSectors * record.chipCount * record.zonesPerChip;

  // The map is built from the tables read; one the stop flag kept unread
  // ends it.
  L2PMapBuilder map(record);
  bool read = false;
  // read tells whether the table came back. When it did not, the map keeps the zones already added
  // and no further table is read.
  auto readTable = [&](uint64_t sector) {
    buffer.Fill(0);
    return SendUnlessStopped(record, [&] { ReadSectors(static_cast<uint32_t>(sector), 1, buffer.data(), 0, &record); }) &&
           ReadUnlessStopped(record, read, [&] { ReadL2PTable(buffer.data(), &record); });
  };
  if (!readTable(0)) return EndJob(record);
  bool more = read && map.AddHalf(buffer.data(), 0);
  for (uint64_t q = zoneSectors; more && zoneSectors && q < logicalSectors; q += zoneSectors) {
    if (!readTable(q)) return EndJob(record);
    more = read && map.AddHalf(buffer.data(), kL2PEntriesPerHalf);
  }
  map.Finish();
  if (!SendAlways(record, [&] { EndBlockPass(buffer.data(), &record); })) return EndJob(record);
  record.SetPercent(100);
  EndJob(record);
}

void RestoreType7X(DeviceRecord& record) {
  if (!RequireGeometry(record, kNeedBlocks)) return EndJob(record);
  record.SetPhase(PHASE_RESTORE, 0);
  if (record.planes == 0 || record.chipCount == 0) return EndJob(record);
  const bool complete = CompleteRestoreChosen();
  const uint8_t n = complete ? 4 : 16;
  const uint8_t b = complete ? 8 : 1;
  const uint8_t d = complete ? 2 : 1;
  StepBuffer buffer;

  // Restore pass: a failure does not end it; the map pass ends the body at
  // its first test.
  const uint32_t rows = record.totalBlocks / record.planes;
  // rows spans all chips and drives the percent, while rowsPerChip bounds each chip's loop. For
  // example, 4096 blocks, 2 planes and 2 chips give 2048 rows, 1024 per chip, and 64 Normal
  // commands per chip.
  const uint32_t rowsPerChip = record.totalBlocks / (uint32_t{record.planes} * record.chipCount);
  uint64_t done = 0;
  for (uint8_t c = 0; c < record.chipCount; ++c) {
    uint32_t page = 0;
    for (uint32_t left = rowsPerChip; left > 0; left -= std::min<uint32_t>(left, n)) {
      buffer[0] = 0;
      if (!StopRequested()) RestoreBlockRange4(buffer.data(), c, n, page, b, d, &record);
      done += n;
      page += uint32_t{record.pagesPerBlock} * n;
      record.SetPercent(static_cast<uint32_t>(done * 100 / rows));
    }
  }

  // Map pass: the controller reports the bad blocks 64 blocks at a time,
  // read as the scans read them.
  record.SetPhase(PHASE_CHKBLK, 0);
  ReadControllerBadBlockMap(record, /*suppressScan=*/true);
  if ((record.Errors() & DEVERR_COMMAND) == 0) record.SetPhase(PHASE_RESTORE, 100);
  EndJob(record);
}

}  // namespace trevik
