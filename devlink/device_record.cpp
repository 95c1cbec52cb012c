#include "devlink/device_record.h"

#include <cstdio>
#include <memory>

namespace trevik {

ChipFamily FamilyOf(uint8_t chipCode) {
  if ((chipCode & 0xF0) == 0x80 || chipCode == 0x10) return FAMILY_426;
  if (chipCode >= 0x11 && chipCode <= 0x1F) return FAMILY_421;
  if ((chipCode & 0xF0) == 0x20) return FAMILY_427;
  if ((chipCode & 0xF0) == 0x70) return FAMILY_JQMUFD;
  return FAMILY_NONE;
}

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

void DeviceRecord::Clear(uint8_t port) {
  // Ends this record's lifetime and makes a fresh zero-filled one in place;
  // pointers to the record stay valid.
  std::destroy_at(this);
  std::construct_at(this);
  portIndex = port;
}

}  // namespace trevik
