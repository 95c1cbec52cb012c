#pragma once
#include <array>
#include <cstdint>

namespace trevik {

struct DeviceRecord;

// The logical area a stress test may use, in sectors, and the first sector
// of each chip's part of it.
struct StressArea {
  bool usable = true;  // false: the zone tables cannot describe the disk
  uint32_t sectors = 0;
  std::array<uint32_t, 8> chipStart{};
};

// RunStressTest (chip codes 0x8X and 0x1X): with chip starts, the QD426 cap
// of 1000 blocks per zone and the half-size-zone rule of QD421.
StressArea StressAreaOf(const DeviceRecord& record);

// RunStressTest427 and RunStressTestJQMUFD: the QD421 rules without the
// half-size-zone rule and without chip starts.
StressArea StressAreaOf427(const DeviceRecord& record);

// The sectors of the three passes of one stress run.
struct StressPasses {
  uint32_t main = 0;     // R, from sector 0
  uint32_t dummy = 0;    // D, written over the start of the disk, not read back
  uint32_t perChip = 0;  // E, 256 sectors at the start of every chip but the first
};

// RW is the share of the area in percent (clamped to 0-100, so the test
// never reaches past the area); 0 asks for the fixed test of 512 sectors
// and, when `withChipPass` and the disk has several chips, the per-chip pass.
StressPasses StressPassesOf(const DeviceRecord& record, uint32_t areaSectors, int32_t rw, bool dummyWrite,
                            bool withChipPass);

}  // namespace trevik
