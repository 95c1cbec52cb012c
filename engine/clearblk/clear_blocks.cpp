#include <algorithm>
#include <cstring>

#include "devlink/commands/byte_order.h"
#include "devlink/commands/device_commands.h"
#include "devlink/device_record.h"
#include "diskfmt/steps/disk_layout.h"
#include "engine/clearblk/status_and_clear_steps.h"
#include "engine/common/geometry_check.h"
#include "engine/common/guarded_command.h"
#include "engine/common/step_buffer.h"
#include "engine/stress/sector_io.h"

namespace trevik {

namespace {

// The sectors of the unit from `lba` that lie on the disk: a unit reaching
// past the end of the disk's data is cut there, so the step never writes
// beyond it. The end is the data capacity of the disk's geometry and zone
// tables, as for the copy steps: `capacity` may only be the first
// partition's length, and areas behind it still get cleared.
uint32_t SectorsOnDisk(uint64_t diskSectors, uint64_t lba, uint32_t unit) {
  if (diskSectors == 0) return unit;
  if (lba >= diskSectors) return 0;
  return static_cast<uint32_t>(std::min<uint64_t>(unit, diskSectors - lba));
}

// Writes 0xFF over the named area in whole units of blockStride sectors and
// reads every chunk back.
void ClearArea(DeviceRecord& record, SectorIo io) {
  StepBuffer readBack(kChunkBytes, 0);
  StepBuffer ones(kChunkBytes, 0xFF);
  ReadClearArea(readBack.data(), &record);
  const uint32_t first = LoadLE32(readBack.data());
  const uint32_t count = LoadLE32(readBack.data() + 4);
  if (record.Errors() & DEVERR_COMMAND) return;
  if (count == 0) return record.SetPercent(100);
  // The step runs also where the flow's other steps were left out, so it
  // checks the geometry it divides by itself.
  if (!RequireGeometry(record, kNeedSectors | kNeedBlocks)) return;
  record.SetPhase(PHASE_CLEAR_BLK, 0);
  const uint32_t perChunk = kChunkBytes / record.sectorSize;
  const uint64_t diskSectors = LayoutSectors(record);
  for (uint64_t p = 0; p < count; p += record.blockStride) {
    record.SetPercent(static_cast<uint32_t>(p * 100 / count));
    readBack.Fill(0);
    ones.Fill(0xFF);
    const uint32_t unit = SectorsOnDisk(diskSectors, uint64_t{first} + p, record.blockStride);
    for (uint32_t o = 0; o < unit;) {
      const auto n = static_cast<uint16_t>(std::min(unit - o, perChunk));
      const uint32_t lba = first + static_cast<uint32_t>(p) + o;
      // The step runs after a stop too: a stopped disk ends without a
      // verdict on sectors it never read back.
      bool read = false;
      if (!SendUnlessStopped(record, [&] { io.Write(lba, n, ones.data(), record); }) ||
          !ReadUnlessStopped(record, read, [&] { io.Read(lba, n, readBack.data(), record); }))
        return;
      if (read && std::memcmp(readBack.data(), ones.data(), size_t{n} * record.sectorSize) != 0) {
        record.AddError(DEVERR_CLEAR_BLK);
        record.SetPercent(100);
        return;
      }
      o += n;
    }
  }
  record.SetPercent(100);
}

}  // namespace

void ClearBlocks421(DeviceRecord& record) {
  const uint8_t code = record.chipCode;
  if (HasHiddenArea(code)) ClearArea(record, SectorIo{true});
}

// Chip code 0x20 reaches its sectors with READ(10) / WRITE(10), as its format
// and copy steps do; the other QD427 codes use the vendor pair.
void ClearBlocks427(DeviceRecord& record) { ClearArea(record, SectorIo{record.chipCode != 0x20}); }

}  // namespace trevik
