/*
 * Writes each planned run of sectors through one 64 KB staging buffer that holds the run's head
 * bytes followed by zeros. Each chunk is written, then read back into a second buffer and compared
 * with what was sent. The first stop, failed command or mismatch ends the whole plan with that
 * outcome.
 */
#include "diskfmt/format/plan_writer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "devlink/alloc_buffer.h"
#include "devlink/stop_flag.h"
#include "diskfmt/sector_device.h"
#include "shared/platform/debug_output.h"

namespace trevik {
namespace {

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
using Buffer = std::unique_ptr<uint8_t[], FreeDeleter>;

Buffer TakeBuffer() { return Buffer(static_cast<uint8_t*>(AllocBuffer(kFormatChunkBytes))); }

}  // namespace

WriteOutcome WriteSectorPlan(SectorDevice& device, const std::vector<SectorWrite>& writes) {
  const uint32_t sectorSize = device.SectorSize();
  const uint32_t chunkSectors = kFormatChunkBytes / sectorSize;
  Buffer data = TakeBuffer(), readBack = TakeBuffer();
  std::memset(data.get(), 0, kFormatChunkBytes);
  size_t dirty = 0;  // bytes of `data` that may be nonzero

  for (const SectorWrite& w : writes) {
    for (uint32_t done = 0; done < w.sectors;) {
      const uint32_t count = std::min(chunkSectors, w.sectors - done);
      const size_t bytes = size_t{count} * sectorSize;
      const size_t offset = size_t{done} * sectorSize;
      // Only the bytes a head copied last time are cleared again, so a run with a short head and
      // many zero chunks costs one full clear rather than one per chunk.
      std::memset(data.get(), 0, dirty);
      dirty = 0;
      // For example, a 1,024-byte head with 512-byte sectors fills the first two sectors of the
      // run's first chunk, and every later chunk of that run is sent as zeros.
      if (offset < w.head.size()) {
        dirty = std::min(w.head.size() - offset, bytes);
        std::memcpy(data.get(), w.head.data() + offset, dirty);
      }
      const uint64_t lba = w.lba + done;
      // The stop flag is checked before each command, so no further command is sent once a stop is
      // asked.
      if (StopRequested()) return WriteOutcome::kStopped;
      if (!device.Write(lba, count, data.get())) return WriteOutcome::kCommandFailed;
      if (StopRequested()) return WriteOutcome::kStopped;
      std::memset(readBack.get(), 0xA5, bytes);  // no stale data can pass for what was written
      if (!device.Read(lba, count, readBack.get())) return WriteOutcome::kCommandFailed;
      if (std::memcmp(data.get(), readBack.get(), bytes) != 0) {
        DebugOutput("Format: read-back mismatch in " + std::to_string(count) +
                    " sectors at LBA " + std::to_string(lba) + "\n");
        return WriteOutcome::kMismatch;
      }
      done += count;
    }
  }
  return WriteOutcome::kDone;
}

}  // namespace trevik
