/*
 * Turns a StepId into the name of its step function for traces and test output, by indexing a
 * table with the enum's value.
 */
#include "engine/dispatch/step_id.h"

#include <array>
#include <cstddef>

namespace trevik {

namespace {
// Entries follow StepId's order with kNone first, and the array holds kStepCount of them.
constexpr std::array<const char*, kStepCount> kNames = {
    "(test only)",
    "PreCheck421",
    "InitEraseBlocks",
    "CheckBadBlocks426",
    "CheckBadBlocks421",
    "CheckBadBlocks",
    "RunStressTest",
    "EraseAllBlocks",
    "UpdateUSBInfo",
    "FormatFatVolume426",
    "FormatFatVolume421",
    "CopyFiles",
    "ClearBlocks421",
    "InitEraseBlocks427",
    "CheckBadBlocks427",
    "UpdateUSBInfo427",
    "RunStressTest427",
    "EraseAllBlocks427",
    "FormatFatVolume427",
    "CopyFiles427",
    "ClearBlocks427",
    "VerifySensor",
    "UpdateUSBPage4Info",
    "InitEraseBlocksJQMUFD",
    "CheckBadBlocksJQMUFD",
    "UpdateUSBInfoJQMUFD",
    "RunStressTestJQMUFD",
    "EraseAllBlocksJQMUFD",
    "FormatFatVolumeJQMUFD",
    "CopyFilesJQMUFD",
    "CheckUSBInfo",
    "CheckDiskFormat",
    "RunQuickStress",
};
}  // namespace

const char* StepName(StepId id) {
  auto index = static_cast<size_t>(id);
  // An id at or past the table's end, such as kCount, gives "?".
  return index < kNames.size() ? kNames[index] : "?";
}

}  // namespace trevik
