/*
 * Fills the restore test's pattern chunks. Most indexes get a constant byte, and index 1 gets one
 * of two 16-byte units repeated across the chunk, picked by the disk's block stride and mark
 * position.
 */
#include "engine/restore/test_pattern.h"

#include <cstring>

#include "devlink/device_record.h"
#include "devlink/commands/command_replies.h"
#include "engine/common/step_buffer.h"

namespace trevik {

namespace {

constexpr uint8_t kUnitA[16] = {0x1C, 0x1C, 0x71, 0x71, 0xC7, 0xC7, 0x1C, 0x1C,
                                0x71, 0x71, 0xC7, 0xC7, 0xAA, 0x55, 0xAA, 0x55};
constexpr uint8_t kUnitB[16] = {0x1C, 0x71, 0xC7, 0x1C, 0x71, 0xC7, 0xFF, 0xFF,
                                0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00};

// Strides 128, 256 and 1024 always take unit A. Strides 64 and 512 take unit B only when the mark
// sits in the last page, and any other stride takes unit B.
const uint8_t* PatternUnit(const DeviceRecord& record) {
  const bool markInLastPage = (record.flashFlags & FLASH_MARK_IN_LAST_PAGE) != 0;
  switch (record.blockStride) {
    case 128:
    case 256:
    case 1024: return kUnitA;
    case 64:
    case 512: return markInLastPage ? kUnitB : kUnitA;
    default: return kUnitB;
  }
}

}  // namespace

void FillTestPattern(uint8_t* buffer, unsigned index, const DeviceRecord& record) {
  switch (index & 0xFF) {
    case 0:
    case 5: std::memset(buffer, 0xFF, kChunkBytes); break;
    case 1: {
      const uint8_t* unit = PatternUnit(record);
      for (size_t i = 0; i < kChunkBytes; i += 16) std::memcpy(buffer + i, unit, 16);
      break;
    }
    case 2: std::memset(buffer, 0xAA, kChunkBytes); break;
    case 3: std::memset(buffer, 0xCC, kChunkBytes); break;
    case 4: std::memset(buffer, 0x00, kChunkBytes); break;
    default: break;
  }
}

}  // namespace trevik
