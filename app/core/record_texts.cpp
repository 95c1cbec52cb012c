/*
 * Turns a device record into the texts of the device list and of the log. Fixed-width fields are
 * cut at their width or at their first 0 or 0xCC byte, and numbers are printed through a 32-byte
 * buffer. The flash texts join a maker and density name, taken from the flash type's low byte,
 * with an effective chip count taken from the stride and the flash flags. ChannelOf holds the
 * channel rules, and ChannelRule chooses among the readings of strides 64 and 512. Row and log
 * texts share the helpers but follow different tables and count rules, so a change to one set does
 * not carry over to the other.
 */
#include "app/core/record_texts.h"

#include <algorithm>
#include <bit>
#include <cstdio>

#include "devlink/device_record.h"

namespace trevik {
namespace {

// Formats one unsigned value into a 32-byte buffer; snprintf cuts longer output and always ends it
// with a NUL, so the returned string never reads past the buffer.
std::string Printf(const char* format, unsigned value) {
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// The low byte drives every name rule below: its high nibble picks the maker, and its low nibble
// picks the density or the 0x7X and 0xE variants.
uint8_t LowByte(const DeviceRecord& r) { return static_cast<uint8_t>(r.flashType & 0xFF); }
bool IsType7x(const DeviceRecord& r) { return (LowByte(r) >> 4) == 0x7; }

// Effective chip count rules of the flash texts: the count of the chips the
// stride shows as paired, or none (-1) where no rule applies.
int CountByStride(const DeviceRecord& r) {
  // Strides 512 and 64 count each chip twice, and 256 and 32 count it once: with 2 chips, stride
  // 512 gives 4 and stride 32 gives 2; any other stride gives -1.
  if (r.blockStride == 512 || r.blockStride == 64) return 2 * r.chipCount;
  if (r.blockStride == 256 || r.blockStride == 32) return r.chipCount;
  return -1;
}

// For 0x7X types the doubling stride depends on the low nibble: nibble 4 doubles at stride 64
// only, so 3 chips give 6 at stride 64 and 3 at stride 32; nibbles other than 2, 3, 4 and 6 give
// -1.
int CountOf7x(const DeviceRecord& r) {
  switch (LowByte(r) & 0xF) {
    case 2:
    case 3: return r.blockStride == 32 ? 2 * r.chipCount : r.chipCount;
    case 4: return r.blockStride == 64 ? 2 * r.chipCount : r.chipCount;
    case 6: return r.blockStride == 128 ? 2 * r.chipCount : r.chipCount;
    default: return -1;
  }
}

std::string WithCount(const std::string& name, int count) {
  // A count of -1 still leaves the " x " separator, so the text then ends in a blank.
  return name + " x " + (count < 0 ? std::string() : std::to_string(count));
}

// A type, maker or density the tables do not name shows as its hex value.
std::string Neutral(unsigned value) { return Printf("0x%X", value); }

// Nibbles 0 to 7 index the table (0 gives an empty name), 15 has a name of its own, and 8 to 14
// fall back to the hex value.
std::string MakerName(unsigned m) {
  static const char* const kMakers[] = {"", "Samsung", "Toshiba", "Hynix", "ST", "Sandisk", "Infineon", "Samsung_C"};
  if (m < 8) return kMakers[m];
  if (m == 15) return "Samsung_C";
  return Neutral(m);
}

std::string Density(unsigned d) {
  static const char* const kDensities[] = {nullptr, "16", "32", "64", "128", "256", "512", "1024",
                                           "2048", "16", "32", "64", "128", "128_F", nullptr, "512"};
  // The null entries at 0 and 14 send those nibbles, like any value of 16 or more, to the hex
  // fallback.
  return d < 16 && kDensities[d] ? kDensities[d] : Neutral(d);
}

std::string Renease7x(const DeviceRecord& r) {
  switch (LowByte(r) & 0xF) {
    case 2: return "Renease-32";
    case 3: return "Renease-64";
    case 4: return "Renease-128";
    case 6: return "Renease-512";
    default: return "Renease-";
  }
}

// Channel::None adds no word, so the mode text is then only the speed prefix.
const char* ChannelWord(Channel channel) {
  return channel == Channel::Single ? "Single" : channel == Channel::Dual ? "Dual" : "";
}

std::string SpeedPrefix(const DeviceRecord& r) { return r.highSpeed ? " 2.0 - " : " 1.1 - "; }

}  // namespace

// Blanks are copied like any other byte; only the width, a 0 or a 0xCC byte ends the text, so a
// field filled to its width needs no terminator.
std::string ShownFieldText(const char* field, size_t width) {
  std::string text;
  for (size_t i = 0; i < width; ++i) {
    unsigned char c = static_cast<unsigned char>(field[i]);
    if (c == 0 || c == 0xCC) break;
    text += static_cast<char>(c);
  }
  return text;
}

std::string InquiryText(const DeviceRecord& r) {
  // The joined text is cut to 25 characters after the blank is added, so a long vendor text can
  // crowd out part of the product text.
  return (ShownFieldText(r.vendorId, sizeof r.vendorId) + " " + ShownFieldText(r.productId, sizeof r.productId)).substr(0, 25);
}

std::string VidPidText(const DeviceRecord& r) { return Printf("%x", r.vid) + "/" + Printf("%x", r.pid); }

std::string CapacityText(const DeviceRecord& r) {
  // Dividing the sector count by 1024 before multiplying drops up to 1023 sectors: 2,097,152
  // sectors of 512 bytes give 1024MB, while 1,500 sectors give 0MB.
  uint32_t megabytes = ((r.capacity / 1024u) * r.sectorSize) / 1024u;
  return std::to_string(megabytes) + "MB";
}

std::string SerialText(const DeviceRecord& r) {
  // The search stays within the array, so a serial without a NUL yields all of its characters.
  const char* end = std::find(r.serialNumber, r.serialNumber + sizeof r.serialNumber, '\0');
  return std::string(r.serialNumber, end);
}

// Only the exact value 0x80 reads as protected; any other nonzero value shows No.
std::string WriteProtectText(const DeviceRecord& r) { return r.writeProtect == 0x80 ? "Yes" : "No"; }

std::string FormatErrorCodes(const DeviceRecord& r) { return FormatErrorCodes(r, r.Errors()); }

std::string FormatErrorCodes(const DeviceRecord& r, uint32_t errors) {
  std::string text = "Code:";
  // Bits 0 to 2 are never shown.
  for (unsigned bit = 3; bit < 32; ++bit) {
    if (!(errors >> bit & 1u)) continue;
    if (bit != 23) {
      text += ErrorBitToken(bit);
      continue;
    }
    text += "0x88";
    // What follows the bit-23 token depends on the chip count: one chip adds "(0) "; two or more
    // chips with an empty mask add a blank; mask 0b101 on four chips gives "0x88(0 2 ) "; a count
    // of zero adds nothing after the token.
    if (r.chipCount == 1) {
      text += "(0) ";
    } else if (r.chipCount >= 2 && r.failedChipMask == 0) {
      text += " ";
    } else if (r.chipCount >= 2) {
      text += "(";
      // The mask has 8 bits, whatever the chip count says.
      for (unsigned chip = 0; chip < std::min<unsigned>(r.chipCount, 8); ++chip)
        if (r.failedChipMask >> chip & 1u) text += std::to_string(chip) + " ";
      text += ") ";
    }
  }
  return text;
}

std::string PerChipBadBlockText(const DeviceRecord& r) {
  // 0x7X types and single-chip disks get no per-chip list.
  if (IsType7x(r) || r.chipCount < 2) return {};
  const uint64_t blocksPerChip = uint64_t{r.blocksPerZone} * r.zonesPerChip;
  std::string text = "(";
  for (unsigned chip = 0; chip < r.chipCount; ++chip) {
    // Only blocks the map can describe are counted.
    uint64_t first = std::min<uint64_t>(chip * blocksPerChip, kMaxMapBlocks);
    uint64_t last = std::min<uint64_t>(first + blocksPerChip, kMaxMapBlocks);
    unsigned total = 0;
    // The map is read one 64-bit word at a time: with 100 blocks per chip, chip 1 starts at block
    // 100 (word 1, shift 36), so its spans are 28, 64 and 8 blocks, ending at block 199.
    for (uint64_t block = first; block < last;) {
      uint64_t word = block / 64, shift = block % 64;
      uint64_t span = std::min<uint64_t>(64 - shift, last - block);
      uint64_t bits = r.badBlockMap[word] >> shift;
      // A span shorter than 64 masks off the bits beyond the chip's last block; a full span keeps
      // the whole word, which avoids a shift by 64.
      if (span < 64) bits &= (uint64_t{1} << span) - 1;
      total += std::popcount(bits);
      block += span;
    }
    if (chip) text += ",";
    text += std::to_string(total);
  }
  return text + ")";
}

Channel ChannelOf(const DeviceRecord& r, ChannelRule rule) {
  auto dualWhen = [](bool dual) { return dual ? Channel::Dual : Channel::Single; };
  // 0x7X types decide by low nibble and stride alone, ignoring the flash flags and the rule.
  if (IsType7x(r)) {
    switch (LowByte(r) & 0xF) {
      case 2:
      case 3: return dualWhen(r.blockStride == 32);
      case 4: return dualWhen(r.blockStride == 64);
      case 6: return dualWhen(r.blockStride == 128);
      default: return Channel::None;
    }
  }
  // Flag bits 4, 5 and 7 matter only for strides 64 and 512; the other strides fix the channel on
  // their own.
  const bool bit4 = r.flashFlags & 0x10, bit5 = r.flashFlags & 0x20, bit7 = r.flashFlags & 0x80;
  switch (r.blockStride) {
    case 32:
    case 256: return Channel::Single;
    case 128:
    case 1024: return Channel::Dual;
    case 64:
    case 512:
      switch (rule) {
        case ChannelRule::Row:
          // Under the row rule, stride 64, or stride 512 with bit 7 set, is dual unless bit 7 is
          // set. Stride 512 without bit 7 is single only when bit 4 is set and bit 5 is not, so
          // flags 0x10 give Single and 0x30 give Dual.
          if (r.blockStride == 64 || bit7) return dualWhen(!bit7);
          return dualWhen(!bit4 || bit5);
        case ChannelRule::Log:
        // The log and the bit-4 check share one reading, while the bit-7 check looks only at bit
        // 7.
        case ChannelRule::CheckBit4: return dualWhen(!bit4);
        case ChannelRule::CheckBit7: return dualWhen(!bit7);
      }
      return Channel::None;
    default: return Channel::None;
  }
}

std::string RowFlashText(const DeviceRecord& r) {
  // Type 0 is caught first, so the family 426 lookup below never indexes at flashType - 1 = -1.
  if (r.flashType == 0) return "Unknown";
  if (RecordFamilyOf(r.chipCode) == FAMILY_426) {
    static const char* const kSamsung[] = {"16", "32", "64", "128", "128_F", "256", "512"};
    static const char* const kToshiba[] = {"16", "32", "64", "128", "256", "512"};
    std::string name;
    // Family 426 reads the whole flash type rather than its nibbles: 1 to 7 index the first table,
    // 8 to 13 the second, 14 and 15 give a prefix with no density, and larger values show in hex.
    if (r.flashType <= 7) name = std::string("Samsung_C-") + kSamsung[r.flashType - 1];
    else if (r.flashType <= 13) name = std::string("Toshiba_C-") + kToshiba[r.flashType - 8];
    else if (r.flashType <= 15) name = "Toshiba_C-";
    else name = Neutral(r.flashType);
    return WithCount(name, CountByStride(r));
  }
  // Low nibble 0xE is checked before the 0x7X rule, so type 0x7E takes this name and the stride
  // count.
  if ((LowByte(r) & 0xF) == 0xE) return WithCount("Renease-128", CountByStride(r));
  if (IsType7x(r)) return WithCount(Renease7x(r), CountOf7x(r));
  int count;
  // With bit 4 set, each chip counts twice when bit 5 is also set. Without bits 4 and 7 the stride
  // decides, and with bit 7 only strides 1024 (doubled) and 512 (single) give a count.
  if (r.flashFlags & 0x10) count = (r.flashFlags & 0x20) ? 2 * r.chipCount : r.chipCount;
  else if (!(r.flashFlags & 0x80)) count = CountByStride(r);
  else count = r.blockStride == 1024 ? 2 * r.chipCount : r.blockStride == 512 ? r.chipCount : -1;
  return WithCount(MakerName(LowByte(r) >> 4) + "-" + Density(LowByte(r) & 0xF), count);
}

std::string RowOperatingModeText(const DeviceRecord& r) {
  if (r.flashType == 0) return "Unknown";
  // Type 0 shows Unknown here, but the log's mode text has no such check.
  return SpeedPrefix(r) + ChannelWord(ChannelOf(r, ChannelRule::Row));
}

std::string LogFlashText(const DeviceRecord& r) {
  const ChipFamily family = RecordFamilyOf(r.chipCode);
  // Unlike the row text, the log indexes its first table by the flash type itself, so type 0 has
  // an entry, and types 14 and 15 end in an empty density.
  if (family == FAMILY_426) {
    static const char* const kSamsung[] = {"2048", "16", "32", "64", "128", "128_F", "256", "512"};
    static const char* const kToshiba[] = {"16", "32", "64", "128", "256", "512", "", ""};
    std::string name;
    if (r.flashType <= 7) name = std::string("Samsung_C-") + kSamsung[r.flashType];
    else if (r.flashType <= 15) name = std::string("Toshiba_C-") + kToshiba[r.flashType - 8];
    else name = Neutral(r.flashType);
    return WithCount(name, CountByStride(r));
  }
  // Families other than 421, 426 and 427 leave the log's flash value empty, as 0x7X types do
  // below.
  if (family != FAMILY_421 && family != FAMILY_427) return {};
  if ((LowByte(r) & 0xF) == 0xE) return WithCount("Renease-128", CountByStride(r));
  if (IsType7x(r)) return {};
  // The count here always follows the stride, without the flag rules the row text applies.
  return WithCount(MakerName(LowByte(r) >> 4) + "-" + Density(LowByte(r) & 0xF), CountByStride(r));
}

std::string LogOperatingModeText(const DeviceRecord& r) {
  // Type 0 gets no special case here, so the speed prefix is always written.
  return SpeedPrefix(r) + ChannelWord(ChannelOf(r, ChannelRule::Log));
}

}  // namespace trevik
