#pragma once
#include <cstdint>

namespace trevik {

// Every step the production flows and the Quick Test can run. The flows name
// steps by id; a StepSet binds each id to the function that does the work.
enum class StepId : uint8_t {
  kNone,  // no step: the entry only tests the stop flag and the error word
  // QD426 and QD421
  kPreCheck421,
  kInitEraseBlocks,
  kCheckBadBlocks426,
  kCheckBadBlocks421,
  kCheckBadBlocks,
  kRunStressTest,
  kEraseAllBlocks,
  kUpdateUSBInfo,
  kFormatFatVolume426,
  kFormatFatVolume421,
  kCopyFiles,
  kClearBlocks421,
  // QD427
  kInitEraseBlocks427,
  kCheckBadBlocks427,
  kUpdateUSBInfo427,
  kRunStressTest427,
  kEraseAllBlocks427,
  kFormatFatVolume427,
  kCopyFiles427,
  kClearBlocks427,
  kVerifySensor,
  kUpdateUSBPage4Info,
  // JQM-UFD
  kInitEraseBlocksJQMUFD,
  kCheckBadBlocksJQMUFD,
  kUpdateUSBInfoJQMUFD,
  kRunStressTestJQMUFD,
  kEraseAllBlocksJQMUFD,
  kFormatFatVolumeJQMUFD,
  kCopyFilesJQMUFD,
  // every family
  kCheckUSBInfo,
  kCheckDiskFormat,
  kRunQuickStress,
  kCount
};

inline constexpr int kStepCount = static_cast<int>(StepId::kCount);

// The step's function name, for traces and test output.
const char* StepName(StepId id);

}  // namespace trevik
