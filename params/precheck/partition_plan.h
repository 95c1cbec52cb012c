#pragma once
#include <cstdint>
#include <optional>

#include "devlink/device_record.h"
#include "params/device_param_record.h"

namespace trevik {

// "No bound": the area runs to the end of the disk.
inline constexpr uint16_t kNoBound = 0xFFFF;

// Sizes in flash blocks of `stride` 512-byte sectors, computed in 64 bits.
struct BlockUnits {
  uint32_t stride;
  uint64_t Blocks(uint64_t megabytes) const { return megabytes * 2048 / stride; }
  uint64_t Bytes(uint64_t blocks) const { return blocks * stride * 512; }
};
inline constexpr uint64_t kMiB = 1024 * 1024;

// The partition plan in flash blocks: P (partitionBound1), Q
// (partitionBound2), R (partitionBound3). Public Area I holds blocks 0 to Q
// (or to P when Q is 0, or the whole disk when P is kNoBound), the Security
// Area Q to P (or Q to the end), Public Area II or the autorun image P to
// the end; QD427 and the QD421 hidden codes keep R blocks of hidden area.
struct PartitionPlan {
  uint16_t p = 0;
  uint16_t q = 0;
  uint16_t r = 0;
};

// The plan of a disk of `family` with `usableBlocks` blocks, or nullopt when
// the areas do not fit it (DEVERR_PLAN_TOO_LARGE), including any bound that
// would not fit 16 bits.
std::optional<PartitionPlan> PlanPartitions(const DeviceParamRecord& params, ChipFamily family,
                                            uint8_t chipCode, uint64_t usableBlocks, BlockUnits units);

}  // namespace trevik
