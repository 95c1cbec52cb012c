#include <algorithm>
#include <cstring>

#include "devlink/device_record.h"
#include "devlink/stop_flag.h"
#include "engine/common/guarded_command.h"
#include "engine/common/step_buffer.h"
#include "engine/stress/sector_io.h"
#include "engine/stress/stress_tests.h"
#include "engine/stress/test_data.h"

namespace trevik {

namespace {

constexpr uint32_t kQuickSectors = 2048;

// One chunk of the quick data test: save, test, write back, verify. The
// saved data goes back to the disk whenever it was read and a test write was
// sent, also after a mismatch, a failed command or a stop, so the test never
// leaves its data in the partition table or the file system. A read the stop
// flag skipped is not judged (ReadUnlessStopped): a stopped disk ends "Not
// Complete", not failed on a buffer that holds an earlier chunk's data.
// False ends the step (a failed command or a mismatch, which then sets
// DEVERR_STRESS).
bool TestChunk(DeviceRecord& record, uint32_t lba, uint16_t n, const uint8_t* data, uint8_t* saved, uint8_t* check) {
  const SectorIo io;
  const size_t bytes = size_t{n} * record.sectorSize;
  std::memset(saved, 0, bytes);
  bool savedRead = false;
  if (!ReadUnlessStopped(record, savedRead, [&] { io.Read(lba, n, saved, record); })) return false;

  bool testWritten = false;
  bool ok = SendUnlessStopped(record, [&] {
    testWritten = true;
    io.Write(lba, n, data, record);
  });
  bool testRead = false;
  ok = ok && ReadUnlessStopped(record, testRead, [&] { io.Read(lba, n, check, record); });
  const bool testMatched = !testRead || std::memcmp(check, data, bytes) == 0;

  if (savedRead && testWritten) io.Write(lba, n, saved, record);
  if (!ok || (record.Errors() & DEVERR_COMMAND)) return false;
  if (!testMatched) {
    record.AddError(DEVERR_STRESS);
    return false;
  }
  std::memset(check, 0, 4);
  bool verifyRead = false;
  if (!ReadUnlessStopped(record, verifyRead, [&] { io.Read(lba, n, check, record); })) return false;
  if (verifyRead && std::memcmp(check, saved, bytes) != 0) {
    record.AddError(DEVERR_STRESS);
    return false;
  }
  return true;
}

}  // namespace

void RunQuickStress(DeviceRecord& record) {
  record.SetPhase(PHASE_STRESS, 0);
  StepBuffer data;
  StepBuffer saved;
  StepBuffer check;
  const uint32_t perChunk = kChunkBytes / record.sectorSize;
  for (uint32_t u = 0; u < kQuickSectors; u += record.blockStride) {
    record.SetPercent(u * 100 / kQuickSectors);
    NewTestData(data.data(), data.size());
    for (uint32_t offset = 0; offset < record.blockStride;) {
      const auto n = static_cast<uint16_t>(std::min<uint32_t>(record.blockStride - offset, perChunk));
      if (!TestChunk(record, u + offset, n, data.data(), saved.data(), check.data())) {
        if (record.Errors() & DEVERR_STRESS) record.SetPercent(100);
        return;
      }
      offset += n;
    }
  }
  record.SetPercent(100);
}

}  // namespace trevik
