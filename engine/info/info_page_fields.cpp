/*
 * Fills individual fields of an info page that the writers have already prepared. Each Put
 * function views the page through InfoBlockOf and changes only its own fields, leaving every other
 * byte as prepared. The pure helpers CycleCode, AutomaticCycle426Or421, CurrentByte and
 * SerialModeOf only compute values, which the callers place in the page. PutSerialNumber can also
 * rewrite record.serialNumber. PutZoneTables and PutAreaBounds return false when the geometry or
 * the area plan does not fit.
 */
#include "engine/info/info_page_fields.h"

#include <cctype>
#include <cstring>
#include <vector>

#include "devlink/commands/byte_order.h"
#include "devlink/info_block/usb_info_block.h"
#include "devlink/info_block/zone_layout.h"
#include "engine/common/flash_rules.h"
#include "engine/common/lcg15.h"
#include "engine/info/parse_hex_word.h"

namespace trevik {

namespace {

// The cast to unsigned char matters because passing a negative char, such as a byte above 0x7F, to
// isxdigit is undefined.
bool IsHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// The serial descriptor starts two bytes into the page, and both the clearing length and the
// template copy count from this offset.
constexpr size_t kSerialOffset = 2;

}  // namespace

// For example, '3' gives 0x88 and '7' gives `aboveFour`. Any character below '0' falls through to
// 0xFF.
uint8_t CycleCode(char cycle, uint8_t automatic, uint8_t aboveFour) {
  switch (const char c = OptionValue(cycle)) {
    case '0': return automatic;
    case '1': return 0x00;
    case '2': return 0x44;
    case '3': return 0x88;
    case '4': return 0xCC;
    default: return c > '4' ? aboveFour : 0xFF;
  }
}

// `high` is the upper nibble of flashType, so 0x73 gives 7. For example, a record outside
// FAMILY_426 that is not density E and has pageSize 512 gets 0x88.
uint8_t AutomaticCycle426Or421(const DeviceRecord& record) {
  const uint8_t high = (record.flashType >> 4) & 0x0F;
  if (RecordFamilyOf(record.chipCode) == FAMILY_426)
    return IsDensityE(record) || high == 7 ? 0x40 : 0x00;
  if (IsDensityE(record)) return 0x44;
  if (record.pageSize == 512 || record.pageSize == 1024 || high == 3 || high == 4) return 0x88;
  return 0x44;
}

// For example, 200 mA gives 100 (0x64), 80 gives 40 and 510 gives 255. From 511 upward the result
// is also 0xFF.
uint8_t CurrentByte(int32_t milliamps) {
  if (milliamps > 510) return 0xFF;
  if (milliamps >= 80) return static_cast<uint8_t>(milliamps / 2);
  if (milliamps >= 1) return 0x28;
  return 0x31;
}

// The texts are copied at exactly the field size, with no terminator added. A DiskType other than
// '0' or '1', or a nonzero BlinkInterval, leaves that byte as prepared.
void PutIdentity(const DeviceParamRecord& params, uint8_t* page) {
  USBInfoBlock& block = InfoBlockOf(page);
  StoreLE16(block.vid, ParseHexWord(params.VID));
  StoreLE16(block.pid, ParseHexWord(params.PID));
  std::memcpy(block.vendorId, params.VendorName, sizeof block.vendorId);
  std::memcpy(block.productId, params.ProductName, sizeof block.productId);
  std::memcpy(block.revision, params.Revision, sizeof block.revision);
  const char diskType = OptionValue(params.DiskType);
  if (diskType == '0') block.removable = 0x80;
  if (diskType == '1') block.removable = 0x00;
  // The shift keeps only the low nibble of the option in the upper nibble, so '1' (0x31) << 4 =
  // 0x310 truncates to 0x10.
  block.idleLed = static_cast<uint8_t>(OptionValue(params.IdleMode) << 4);
  if (params.BlinkInterval == 0) block.blink = 0x20;
}

// An 'I' as the second letter selects masking whatever the first letter is. Any other unlisted
// pair falls back to hex digits.
SerialMode SerialModeOf(const DeviceRecord& record) {
  const char a = static_cast<char>(record.serialModeA), b = static_cast<char>(record.serialModeB);
  if (b == 'I') return SerialMode::kMasked;
  if (a == 'A' && b == 'E') return SerialMode::kAsGiven;
  if (a == 'A' && b == 'F') return SerialMode::kNone;
  if (a == 'C' && b == 'H') return SerialMode::kRandom;
  return SerialMode::kHexDigits;
}

// The port index is mixed into every reseed, so disks seeded in the same second still get
// different digits. The digits of `a` are taken low nibble first, and only the low 24 bits of `b`
// are used. No terminator is written.
void RandomSerialDigits(uint32_t timeSeed, uint8_t portIndex, char serial[14]) {
  Lcg15 g;  // one per call: workers on several disks never share it
  g.Seed(timeSeed);
  const uint32_t r1 = g.Draw(), r2 = g.Draw();
  g.Seed(r2 + portIndex);
  const uint32_t a = r1 * 65536u + g.Draw();
  const uint32_t r4 = g.Draw();
  g.Seed(r4 + portIndex + 1);
  const uint32_t r5 = g.Draw(), r6 = g.Draw();
  g.Seed(r6 + portIndex + 2);
  const uint32_t b = r5 * 65536u + g.Draw();
  constexpr char kDigits[] = "0123456789abcdef";
  for (int i = 0; i < 8; ++i) serial[i] = kDigits[(a >> (4 * i)) & 0xF];
  for (int i = 8; i < 14; ++i) serial[i] = kDigits[(b >> (4 * (i - 8))) & 0xF];
}

void PutSerialNumber(DeviceRecord& record, const DeviceParamRecord& params, uint32_t timeSeed, uint8_t* page) {
  const SerialMode mode = SerialModeOf(record);
  if (mode == SerialMode::kNone) {
    std::memset(page, 0, kSerialOffset + 2 * kSerialLength - 2);  // bytes 0-27
    return;
  }
  // The random digits replace record.serialNumber, so the record keeps the serial that was
  // written.
  if (mode == SerialMode::kRandom) RandomSerialDigits(timeSeed, record.portIndex, record.serialNumber);
  uint8_t* slots = InfoBlockOf(page).serial;
  int invalid = 0;
  for (int i = 0; i < kSerialLength; ++i) {
    const char s = record.serialNumber[i];
    // Each character takes the low byte of a two-byte slot, and the high byte is zeroed after the
    // switch.
    uint8_t& slot = slots[2 * i];
    switch (mode) {
      case SerialMode::kAsGiven:
        // Blanks are written but not counted as invalid.
        if (s != ' ' && !IsHexDigit(s)) ++invalid;
        // A NUL (a start serial shorter than 14 characters) keeps the
        // template's character: a NUL in the descriptor makes the block
        // fail its own check.
        if (s != '\0') slot = static_cast<uint8_t>(s);
        break;
      case SerialMode::kMasked: {
        // A mask character other than '#', NUL or a byte of 0x80 or above is written literally.
        // Otherwise the record's hex digit is used, and a non-hex character is counted and leaves
        // the template character in place.
        const unsigned char m = static_cast<unsigned char>(params.SNMask[i]);
        if (m != '#' && m != 0 && m < 0x80)
          slot = m;
        else if (IsHexDigit(s))
          slot = static_cast<uint8_t>(s);
        else
          ++invalid;
        break;
      }
      // In the hex-digit mode a blank leaves the slot untouched and is not counted.
      default:
        if (IsHexDigit(s))
          slot = static_cast<uint8_t>(s);
        else if (s != ' ')
          ++invalid;
        break;
    }
    slots[2 * i + 1] = 0;
  }
  // Only a serial where every position is invalid is replaced, for example 14 'Z' characters in
  // the hex-digit mode.
  if (invalid == kSerialLength)
    std::memcpy(slots, g_usbInfoTemplate + kSerialOffset, 2 * kSerialLength);
}

// The total is cleared first, so a false return leaves 0. Each slot picks zoneTable or zoneTable2
// by its table index and stores the entry big-endian at its offset.
bool PutZoneTables(const DeviceRecord& record, bool halfSizeZones, uint8_t* page, uint32_t* total) {
  std::vector<ZoneSlot> slots;
  *total = 0;
  if (!ZoneSlots(record.zonesPerChip, record.chipCount, halfSizeZones, &slots)) return false;
  for (const ZoneSlot& slot : slots) {
    const uint16_t entry = (slot.table == 0 ? record.zoneTable : record.zoneTable2)[slot.row][slot.column];
    StoreBE16(page + slot.offset, entry);
    *total += entry;
  }
  return true;
}

// 0xFFFF means "the rest". Worked example with T = 1000: bound1 400 and bound2 900 fit, but bound2
// 1000 fails. A false return may come after bound1 has already been stored.
bool PutAreaBounds(const DeviceParamRecord& params, uint16_t bound1, uint16_t bound2, uint32_t usableTotal,
                   uint8_t* page) {
  USBInfoBlock& block = InfoBlockOf(page);
  constexpr uint16_t kRest = 0xFFFF;
  if (OptionAboveZero(params.Pub1Option) && bound1 != 0) {
    if (bound1 != kRest && bound1 > usableTotal) return false;
    StoreLE16(block.areaBound1, bound1);
  }
  if (OptionAboveZero(params.SecOption) && bound2 != 0) {
    if (bound2 == kRest) return false;
    const bool fits = (bound2 < usableTotal && bound1 <= usableTotal && bound1 != kRest) || bound1 == kRest;
    if (!fits) return false;
    StoreLE16(block.areaBound2, bound2);
    std::memcpy(block.password, params.Password, sizeof block.password);
    std::memcpy(block.hint, params.Hint, sizeof block.hint);
  }
  if (OptionAboveZero(params.Pub2Option) && (bound2 == kRest || bound1 >= usableTotal)) return false;
  return true;
}

// The read-only flags are only set when bound1 is a real bound, neither 0 nor the rest. With
// autorun on, bound1 nonzero and Pub2Option not '1', autorun mode 1 clears them. Otherwise, with
// autorun on, both bytes stay as they are.
void PutReadOnlyAndAutorun421(const DeviceParamRecord& params, uint16_t bound1, uint8_t* page) {
  USBInfoBlock& block = InfoBlockOf(page);
  const bool pub2 = OptionAboveZero(params.Pub2Option);
  if (bound1 != 0 && bound1 != 0xFFFF) block.readOnlyFlags = pub2 && OptionAboveZero(params.LUN1ReadOnly) ? 1 : 0;
  if (!OptionAboveZero(params.AutorunOption)) {
    block.autorunMode = 0;
    if (!pub2) block.readOnlyFlags = 0;
  } else if (bound1 != 0 && OptionValue(params.Pub2Option) != '1') {
    block.autorunMode = 1;
    block.readOnlyFlags = 0;
  }
}

void PutVoltageAndPower421(const DeviceParamRecord& params, uint8_t* page) {
  USBInfoBlock& block = InfoBlockOf(page);
  // A VoltageCtrl value other than '0' to '2' leaves the voltage byte as prepared.
  switch (OptionValue(params.VoltageCtrl)) {
    case '0': block.voltage = 0x22; break;
    case '1': block.voltage = 0x44; break;
    case '2': block.voltage = 0x66; break;
    default: break;
  }
  block.powerManagement = OptionValue(params.PWRManagement) == '1' ? 0x07 : 0x00;
  block.reserved258[0] = block.reserved258[1] = 0;
}

void PutControllerOptions(uint8_t* page, const uint8_t (&options)[6]) {
  // Exactly six bytes are copied, as the array reference type fixes.
  std::memcpy(InfoBlockOf(page).controllerOptions, options, sizeof options);
}

}  // namespace trevik
