/*
 * Holds the four family parameter records with their file-path and flag globals, maps a controller
 * code to its family record, and converts between fixed-width unterminated text fields and
 * std::string. Every Tolerance read and write goes through one mutex shared by all four records,
 * so a concurrent compare and store never interleave.
 */
#include "params/device_param_record.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace trevik {

DeviceParamRecord g_param426;
DeviceParamRecord g_param421;
DeviceParamRecord g_param427;
DeviceParamRecord g_paramJQMUFD;

std::string g_eepPath426;
std::string g_eepPath421;
std::string g_eepPath427;
std::string g_eepPathJQMUFD;

bool g_eepDefaults426 = false;
bool g_eepDefaults421 = false;
bool g_eepDefaults427 = false;
bool g_eepDefaultsJQMUFD = false;

bool g_cmdLineEep426 = false;
bool g_cmdLineEep421 = false;
bool g_cmdLineEep427 = false;
bool g_cmdLineEepJQMUFD = false;

namespace {

std::mutex g_toleranceMutex;

}  // namespace

DeviceParamRecord* ParamRecordForChip(uint8_t chipCode) {
  switch (RecordFamilyOf(chipCode)) {
    case FAMILY_426: return &g_param426;
    case FAMILY_421: return &g_param421;
    case FAMILY_427: return &g_param427;
    case FAMILY_JQMUFD: return &g_paramJQMUFD;
    default: return nullptr;
  }
}

std::string FieldText(const char* field, size_t width) {
  // The scan stops at width, so a full field with no terminator still gives all its bytes; "ABC  "
  // in a 5-byte field gives "ABC" once the trailing blanks are dropped.
  size_t end = 0;
  while (end < width && field[end] != '\0' && static_cast<unsigned char>(field[end]) != 0xCC) ++end;
  while (end > 0 && field[end - 1] == ' ') --end;
  return std::string(field, end);
}

void SetFieldText(char* field, size_t width, std::string_view text, char pad) {
  // Longer text is cut, so "Qd427" put into VID[4] stores "Qd42"; shorter text is padded, and no
  // terminator is added beyond the padding.
  size_t n = std::min(width, text.size());
  std::memset(field, pad, width);
  std::memcpy(field, text.data(), n);
}

void SetSerialLetters(DeviceParamRecord& record, char mode) {
  static constexpr char kLetterA[] = {0, 'A', 'A', 'C', 0};
  static constexpr char kLetterB[] = {0, 'E', 'F', 'H', 'I'};
  // Mode '2' gives index 2 and the letters 'A' and 'F'. Mode '0' gives two zero bytes, and any
  // character outside '0' to '4' clears both.
  int index = mode - '0';
  bool known = index >= 0 && index <= 4;
  record.serialLetterA = known ? kLetterA[index] : 0;
  record.serialLetterB = known ? kLetterB[index] : 0;
}

int32_t LoadTolerance(const DeviceParamRecord& record) {
  std::lock_guard lock(g_toleranceMutex);
  return record.Tolerance;
}

void RaiseTolerance(DeviceParamRecord& record, int32_t atLeast) {
  std::lock_guard lock(g_toleranceMutex);
  // This only ever raises the value: an atLeast below the current one leaves it as it is.
  if (record.Tolerance < atLeast) record.Tolerance = atLeast;
}

void StoreTolerance(DeviceParamRecord& record, int32_t value) {
  std::lock_guard lock(g_toleranceMutex);
  record.Tolerance = value;
}

}  // namespace trevik
