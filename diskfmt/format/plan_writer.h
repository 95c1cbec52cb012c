#pragma once
// Sends a format plan to a disk: every write in chunks of at most 64 KB,
// each chunk read back and compared before the next one goes.
#include <cstdint>
#include <vector>

#include "diskfmt/format/format_plan.h"

namespace trevik {

class SectorDevice;

enum class WriteOutcome : uint8_t {
  kDone,
  kStopped,        // the stop flag was set; nothing more was sent
  kCommandFailed,  // a read or write command failed
  kMismatch,       // a chunk read back differs from what was written
};

inline constexpr uint32_t kFormatChunkBytes = 65536;

WriteOutcome WriteSectorPlan(SectorDevice& device, const std::vector<SectorWrite>& writes);

}  // namespace trevik
