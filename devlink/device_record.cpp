#include "devlink/device_record.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

namespace trevik {

ChipFamily RecordFamilyOf(uint8_t chipCode) {
  switch (chipCode >> 4) {
    case 0x8: return FAMILY_426;
    case 0x1: return FAMILY_421;
    case 0x2: return FAMILY_427;
    case 0x7: return FAMILY_JQMUFD;
    default: return FAMILY_NONE;
  }
}

ChipFamily FlowFamilyOf(uint8_t chipCode) { return chipCode == 0x10 ? FAMILY_426 : RecordFamilyOf(chipCode); }

std::string PhaseText(uint8_t phase, uint32_t percent) {
  const char* format = nullptr;
  switch (phase) {
    case PHASE_VERIFY_SENSOR: return "VerifySensor";
    case PHASE_UPDATE_USB_INFO: return "UpdateUSBInfo";
    case PHASE_FORMAT: return "Format";
    case PHASE_CHECK_USB_INFO: return "CheckUSBInfo";
    case PHASE_CHECK_DISK_FORMAT: return "CheckDiskFormat";
    case PHASE_UPDATE_USB_PAGE4_INFO: return "UpdateUSBPage4Info";
    case PHASE_INIT_ERASE: format = "InitErase %u%%"; break;
    case PHASE_CHKBLK: format = "Chkblk %u%%"; break;
    case PHASE_CHK_L2P_BLK: format = "ChkL2Pblk %u%%"; break;
    case PHASE_STRESS: format = "Stress %u%%"; break;
    case PHASE_ERASE:
    case PHASE_ERASE_DISK: format = "Erase %u%%"; break;
    case PHASE_RESTORE: format = "Restore %u%%"; break;
    case PHASE_COPY_FILES: format = "CopyFiles %u%%"; break;
    case PHASE_CLEAR_BLK: format = "ClearBlk %u%%"; break;
    default: return {};
  }
  char text[32];
  std::snprintf(text, sizeof text, format, percent);
  return text;
}

std::string ErrorBitToken(unsigned bit) {
  if (bit < 3 || bit > 31) return {};
  unsigned value = bit == 3 ? 0x28 : ((bit / 4) + 3) * 16 + (1u << (bit % 4));
  char text[8];
  std::snprintf(text, sizeof text, "0x%x ", value);
  return text;
}

// A sequence lock over two atomics: the data stores are release stores and
// the data loads acquire loads, so a reader that sees any value of a change
// also sees the odd count stored before it, and reads again.
void DeviceRecord::PublishProgress(uint8_t code, uint32_t pct) {
  const uint32_t sequence = progressSequence.load(std::memory_order_relaxed);
  progressSequence.store(sequence + 1, std::memory_order_relaxed);
  phase.store(code, std::memory_order_release);
  percent.store(pct, std::memory_order_release);
  progressSequence.store(sequence + 2, std::memory_order_release);
}

DeviceProgress DeviceRecord::ReadProgress() const {
  for (;;) {
    const uint32_t before = progressSequence.load(std::memory_order_acquire);
    if (before & 1u) {
      std::this_thread::yield();
      continue;
    }
    DeviceProgress progress;
    progress.phase = phase.load(std::memory_order_acquire);
    progress.percent = percent.load(std::memory_order_acquire);
    if (progressSequence.load(std::memory_order_relaxed) == before) return progress;
  }
}

void DeviceRecord::NotePlanRefusal(const std::string& text) {
  if (planRefusal[0] != 0) return;
  const size_t length = std::min(text.size(), sizeof planRefusal - 1);
  std::memcpy(planRefusal, text.data(), length);
  planRefusal[length] = 0;
}

void DeviceRecord::Clear(uint8_t port) {
  // Ends this record's lifetime and makes a fresh zero-filled one in place;
  // pointers to the record stay valid.
  std::destroy_at(this);
  std::construct_at(this);
  portIndex = port;
}

}  // namespace trevik
