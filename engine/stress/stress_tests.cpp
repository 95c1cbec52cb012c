/*
 * Runs the Stress step for three chip families. Each entry point picks a stress area, a sector
 * command pair and options, and RunStress turns them into up to three passes: main read-back,
 * dummy write and per-chip read-back. One StressRun owns the data and read buffers and a progress
 * counter shared by all passes, so the percent covers the summed pass sizes. A failed command ends
 * the step without an error of its own, while a mismatch sets DEVERR_STRESS.
 */
#include "engine/stress/stress_tests.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "devlink/device_record.h"
#include "devlink/dump_hex.h"
#include "engine/common/flash_rules.h"
#include "engine/common/geometry_check.h"
#include "engine/common/guarded_command.h"
#include "engine/common/step_buffer.h"
#include "engine/stress/sector_io.h"
#include "engine/stress/stress_area.h"
#include "engine/stress/test_data.h"
#include "shared/platform/debug_output.h"

namespace trevik {

namespace {

constexpr uint32_t kChipPassSectors = 256;

// Writes the first difference and both buffers to the debugger output.
void ReportMismatch(const uint8_t* read, const uint8_t* written, size_t length, size_t offset) {
  char text[128];
  // snprintf cuts the text at 127 characters; the two bytes are promoted to int for %x.
  std::snprintf(text, sizeof text, "Offset of Data Not Match : 0x%zx, Read Data : 0x%x, Write Data : 0x%x", offset,
                read[offset], written[offset]);
  DebugOutput(text);
  DumpHex(read, length);
  DumpHex(written, length);
}

// One run of a stress step: the record, its sector pair, the two buffers
// and the progress over all passes.
class StressRun {
 public:
  StressRun(DeviceRecord& record, SectorIo io, bool zeroReadBuffer, uint64_t totalSectors)
      : record_(record), io_(io), zeroReadBuffer_(zeroReadBuffer), total_(totalSectors) {}

  // Moves `sectors` from `first` in chunks of at most 64 KB, with fresh test
  // data; with `check`, reads every chunk back and compares it. False when a
  // command failed; `mismatch` tells a difference (the unit then ends).
  bool Unit(uint32_t first, uint32_t sectors, bool check, bool& mismatch) {
    mismatch = false;
    NewTestData(data_.data(), data_.size());
    // Example: if perChunk is 128, a unit of 300 sectors goes out as chunks of 128, 128 and 44.
    const uint32_t perChunk = kChunkBytes / record_.sectorSize;
    for (uint32_t offset = 0; offset < sectors;) {
      const auto n = static_cast<uint16_t>(std::min(sectors - offset, perChunk));
      const uint32_t lba = first + offset;
      const size_t bytes = size_t{n} * record_.sectorSize;
      if (!SendUnlessStopped(record_, [&] { io_.Write(lba, n, data_.data(), record_); })) return false;
      if (check) {
        // Test data is made once per unit, so every chunk writes the same bytes; without zeroing,
        // a read that leaves the buffer untouched would still hold the previous chunk's matching
        // data.
        if (zeroReadBuffer_) std::memset(read_.data(), 0, bytes);
        bool read = false;
        // When the stop flag skips the read, `read` stays false and the chunk is not judged.
        if (!ReadUnlessStopped(record_, read, [&] { io_.Read(lba, n, read_.data(), record_); })) return false;
        if (read && std::memcmp(read_.data(), data_.data(), bytes) != 0) {
          // memcmp has already found a difference within `bytes`, so this scan stops inside the
          // buffer.
          size_t x = 0;
          while (read_[x] == data_[x]) ++x;
          ReportMismatch(read_.data(), data_.data(), bytes, x);
          mismatch = true;
          // Returns true so the caller can tell a mismatch from a failed command; the unit's later
          // chunks are not written.
          return true;
        }
      }
      offset += n;
    }
    return true;
  }

  void Advance(uint32_t sectors) {
    done_ += sectors;
    // min caps the percent because units are whole blockStrides: with main 512 and a stride of 96,
    // six units count 576 sectors.
    if (total_) record_.SetPercent(static_cast<uint32_t>(std::min<uint64_t>(done_ * 100 / total_, 100)));
  }

 private:
  DeviceRecord& record_;
  SectorIo io_;
  bool zeroReadBuffer_;
  uint64_t total_;
  uint64_t done_ = 0;
  StepBuffer data_;
  StepBuffer read_;
};

struct StressOptions {
  StressArea area;
  SectorIo io;
  bool zeroReadBuffer = false;
  bool withChipPass = false;
};

void RunStress(DeviceRecord& record, const DeviceParamRecord& params, const StressOptions& options) {
  if (!options.area.usable) {
    RefuseGeometry(record);
    return;
  }
  const StressPasses passes = StressPassesOf(record, options.area.sectors, params.RW,
                                             OptionValue(params.DummyW) == '1', options.withChipPass);
  record.SetPhase(PHASE_STRESS, 0);
  StressRun run(record, options.io, options.zeroReadBuffer, uint64_t{passes.main} + passes.dummy + passes.perChip);
  const uint32_t unit = record.blockStride;
  bool mismatch = false;

  // Each unit is a whole stride starting at u, so the last one may reach past passes.main.
  for (uint64_t u = 0; u < passes.main; u += unit) {
    if (!run.Unit(static_cast<uint32_t>(u), unit, true, mismatch)) return;
    run.Advance(unit);
    if (mismatch) {
      record.AddError(DEVERR_STRESS);
      // Bit 0 is the first chip, which the per-chip pass never tests.
      if (passes.perChip) record.failedChipMask = 1;
      // Only the main pass stops here; the dummy and per-chip passes still run.
      break;
    }
  }
  for (uint64_t v = 0; v < passes.dummy; v += unit) {
    if (!run.Unit(static_cast<uint32_t>(v), unit, false, mismatch)) return;
    run.Advance(unit);
  }
  if (passes.perChip) {
    for (int k = 1; k < record.chipCount; ++k) {
      // chipStart is read only when perChip is set, and only RunStressTest asks for it;
      // StressAreaOf427 zeroes the starts.
      if (!run.Unit(options.area.chipStart[k], kChipPassSectors, true, mismatch)) return;
      run.Advance(kChipPassSectors);
      if (mismatch) {
        // Unlike the main pass, the loop goes on, so each failing chip gets its own bit.
        record.failedChipMask |= static_cast<uint8_t>(1u << k);
        record.AddError(DEVERR_STRESS);
      }
    }
  }
  record.SetPercent(100);
}

}  // namespace

void RunStressTest(DeviceRecord& record) {
  const ChipFamily family = RecordFamilyOf(record.chipCode);
  if (family != FAMILY_426 && family != FAMILY_421) return;
  StressOptions options;
  options.area = StressAreaOf(record);
  options.io.vendor = UsesVendorSectorCommands(record.chipCode);
  // Only this entry zeroes the read buffer and runs the per-chip pass.
  options.zeroReadBuffer = true;
  options.withChipPass = true;
  RunStress(record, *ParamRecordForChip(record.chipCode), options);
}

void RunStressTest427(DeviceRecord& record) {
  if (RecordFamilyOf(record.chipCode) != FAMILY_427) return;
  StressOptions options;
  options.area = StressAreaOf427(record);
  options.io.vendor = UsesVendorSectorCommands(record.chipCode);
  RunStress(record, g_param427, options);
}

void RunStressTestJQMUFD(DeviceRecord& record) {
  if (RecordFamilyOf(record.chipCode) != FAMILY_JQMUFD) return;
  StressOptions options;
  options.area = StressAreaOf427(record);
  // io.vendor stays false, so this family always uses READ(10) and WRITE(10).
  RunStress(record, g_paramJQMUFD, options);
}

}  // namespace trevik
