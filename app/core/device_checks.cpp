/*
 * Checks a disk's identity and geometry against the one-character options of its family and turns
 * each failure into error bits on the record plus a token in a code text. CheckFamilyOf picks
 * which family's settings apply. FlashSizeKb and EffectiveChipCount work out the size and chip
 * count that the checks compare against those settings. CheckDevice runs every check in a fixed
 * order, so the order of its tokens is always the same. Error bits that were already set before
 * the call also add their tokens, without adding bits.
 */
#include "app/core/device_checks.h"

#include "app/core/record_texts.h"
#include "devlink/commands/command_replies.h"
#include "devlink/device_record.h"
#include "shared/platform/message_sink.h"

namespace trevik {
namespace {

// The digit of a one-character option from '1' to `highest`, else 0.
unsigned Digit(char option, char highest) {
  // Returns 0, which means the check is off, for '0', for a zero byte and for any character above
  // `highest`. For example, '5' with highest '9' gives 5.
  return option >= '1' && option <= highest ? static_cast<unsigned>(option - '0') : 0;
}

// The chip count the family's geometry rules report, -1 when none matches.
int EffectiveChipCount(const DeviceRecord& r, int family) {
  // Doubles the chip count when the family's rules say so. For example, a disk outside 421/427
  // logic with no 0x10 flag and a stride of 512 reports 2 chips as 4. Only the plane rule's
  // default case gives -1, and -1 never matches an expected count.
  const int c = r.chipCount;
  const bool bit4 = r.flashFlags & 0x10, bit5 = r.flashFlags & 0x20, bit7 = r.flashFlags & 0x80;
  auto byStride = [&] { return r.blockStride == 512 || r.blockStride == 64 ? 2 * c : c; };
  auto by7x = [&] {
    switch (r.flashType & 0xF) {
      case 2:
      case 3: return r.blockStride == 32 ? 2 * c : c;
      case 4: return r.blockStride == 64 ? 2 * c : c;
      case 6: return r.blockStride == 128 ? 2 * c : c;
      default: return -1;
    }
  };
  switch (family) {
    case CHECK_426:
      return r.blockStride == 512 || (r.blockStride == 64 && (r.flashType & 0xF) == 0xE) ? 2 * c : c;
    case CHECK_421:
      if (bit4) return bit5 ? 2 * c : c;
      return IsPlaneFlashType(r.flashType) ? by7x() : byStride();
    case CHECK_427:
      if (bit4 || bit7) return bit5 ? 2 * c : c;
      return IsPlaneFlashType(r.flashType) ? by7x() : byStride();
    default:
      if (bit4) return bit5 ? 2 * c : c;
      return byStride();
  }
}

bool IsOff(char option) {
  return option == '0' || option == 0 || static_cast<unsigned char>(option) == 0xCC;
}

}  // namespace

int CheckFamilyOf(uint8_t chipCode) {
  switch (RecordFamilyOf(chipCode)) {
    case FAMILY_426: return CHECK_426;
    case FAMILY_421: return CHECK_421;
    case FAMILY_427: return CHECK_427;
    case FAMILY_JQMUFD: return CHECK_JQMUFD;
    default: return -1;
  }
}

uint64_t FlashSizeKb(const DeviceRecord& r) {
  uint64_t blocks = r.totalBlocks;
  const int family = CheckFamilyOf(r.chipCode);
  // Multi-plane flash counts each block once per plane; a disk that reports
  // no planes counts as one plane.
  if (family != CHECK_426 && IsPlaneFlashType(r.flashType) && r.planes) blocks /= r.planes;
  // Example: 1000 blocks at a stride of 64 make 64000 sectors. Dividing by 1024 gives 62 whole
  // units, and 62 × 512 = 31744 KB. The division truncates, which is the rounding down.
  return (blocks * r.blockStride / 1024) * 512;
}

DeviceCheckResult CheckDevice(DeviceRecord& r, const AllFamilyCheckSettings& all, bool tellOperator) {
  DeviceCheckResult result;
  const int family = CheckFamilyOf(r.chipCode);
  // With no family the result stays "Code:" with hasCode false, and no bits are added.
  if (family < 0) return result;
  const FamilyCheckSettings& own = all[family];
  // `note` passes 0 bits, so it only appends its token. Even so, hasCode becomes true, and
  // JudgeDisk then counts the disk as a check error.
  auto fail = [&](uint32_t bits, const char* token) {
    r.AddError(bits);
    result.codeText += token;
    result.hasCode = true;
  };
  auto note = [&](bool condition, const char* token) {
    if (condition) fail(0, token);
  };

  const uint64_t sizeKb = FlashSizeKb(r);
  const unsigned sizeDigit = Digit(own.sizeCheck, '9');
  // Example: SizeCheck '3' gives 32 << 2 = 128, so 131072 KB is expected. A disk must match that
  // exactly.
  const uint64_t expectedKb = sizeDigit ? (uint64_t{32} << (sizeDigit - 1)) * 1024 : 0;
  const unsigned chipDigit = Digit(own.chip, '9');

  if (family == CHECK_427 && own.allDiskReadOnly == '1' && own.diskType == '1') {
    fail(DEVERR_DISK_TYPE, "0x14 ");
    if (tellOperator) ShowMessage("Disk type can't be fixed if all disk is write protected");
  }
  if (own.fileSystem == '1' && sizeKb <= 65536) fail(DEVERR_CAPACITY, "0x10 ");
  // Chip '3' expects 1 << 2 = 4 chips. A disk with more than 4 chips fails on the next line as
  // well, so "0x11 " can appear twice.
  if (chipDigit && (1 << (chipDigit - 1)) != EffectiveChipCount(r, family)) fail(DEVERR_CHIP_COUNT, "0x11 ");
  if (r.chipCount > 4) fail(DEVERR_CHIP_COUNT, "0x11 ");
  if (expectedKb && expectedKb != sizeKb) fail(DEVERR_CAPACITY, "0x12 ");
  note(r.Errors() & DEVERR_COMMAND, "0x28 ");

  bool otherFiltered = false;
  // Counts as filtered only when another family has ControllerCheck set to '1'. This family fails
  // only if its own option is off ('0', 0 or 0xCC).
  for (int other = 0; other < CHECK_FAMILIES; ++other)
    if (other != family && all[other].controllerCheck == '1') otherFiltered = true;
  if (otherFiltered && IsOff(own.controllerCheck)) fail(DEVERR_FAMILY_FILTER, "0x42 ");

  note(r.Errors() & DEVERR_PRECHECK, "0x41 ");
  note(r.Errors() & DEVERR_PLAN_TOO_LARGE, "0xa2 ");
  note(r.Errors() & DEVERR_SOURCE_TOO_LARGE, "0xa4 ");
  note(r.Errors() & DEVERR_SOURCE_UNREADABLE, "0x92 ");
  note(r.writeProtect == 0x80, "0x13 ");
  note(r.capacity == 0, "0x14 ");
  if (own.usbMode == '1' && r.highSpeed == 0) fail(DEVERR_USB_MODE, "0x52 ");

  // For QD427 the channel is read by the bit-7 rule. Every other family uses the bit-4 rule.
  const Channel channel = ChannelOf(r, family == CHECK_427 ? ChannelRule::CheckBit7 : ChannelRule::CheckBit4);
  if ((own.opMode == '1' && channel != Channel::Single) || (own.opMode == '2' && channel != Channel::Dual))
    fail(DEVERR_CHANNEL_MODE, "0x51 ");
  return result;
}

}  // namespace trevik
