/*
 * Converts between a settings page's controls and the raw bytes of a device parameter record. Each
 * control names a field, and EepField gives that field's offset and width. LoadControl turns the
 * bytes into edit text, a list index or a check state, and StoreControl writes them back according
 * to the control's codec. Edit fields with text codecs remember the text and bytes they loaded, so
 * a field the operator left unchanged is written back byte for byte. ShowDefault loads from the
 * built-in record but drops that memory, so defaults are always re-encoded.
 */
#include "settings/model/page_controls.h"

#include <cstdio>
#include <cstring>

#include "params/file/decimal_text.h"
#include "params/file/hex_text.h"

namespace trevik::settings {
namespace {

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// A byte of 0 or 0xCC is treated as never written.
bool IsNotSet(char c) { return c == '\0' || static_cast<unsigned char>(c) == 0xCC; }

// The characters of a field up to its first NUL or 0xCC byte.
std::string UpToUnset(const char* field, size_t width) {
  size_t end = 0;
  while (end < width && !IsNotSet(field[end])) ++end;
  return std::string(field, end);
}

// These codecs can lose bytes in the text they show. A zero-padded field stops at its first unset
// byte, and a serial shows blanks as '0'. For these codecs LoadControl keeps the raw field as
// well.
bool KeepsLoadedBytes(FieldCodec codec) {
  return codec == FieldCodec::kZeroPadded || codec == FieldCodec::kBlankText ||
         codec == FieldCodec::kNulText || codec == FieldCodec::kSerial;
}

std::string ShownText(const PageControl& control, const DeviceParamRecord& record) {
  const char* field = FieldBytes(record, control.field);
  size_t width = EepField(control.field).width;
  switch (control.codec) {
    case FieldCodec::kZeroPadded: return UpToUnset(field, width);
    case FieldCodec::kBlankText:
    case FieldCodec::kNulText: return FieldText(field, width);
    case FieldCodec::kSerial: return SerialShown(field, width);
    case FieldCodec::kMask: {
      // Every byte of the full width is shown, with each NUL shown as '#'.
      std::string shown(field, width);
      for (char& c : shown)
        if (c == '\0') c = '#';
      return shown;
    }
    case FieldCodec::kDecimal:
      // A one-byte field is shown as an unsigned value from 0 to 255. A wider field is read as a
      // four-byte int32 in host byte order.
      if (width == 1) return std::to_string(static_cast<unsigned char>(*field));
      int32_t number;
      std::memcpy(&number, field, sizeof number);
      return std::to_string(number);
    case FieldCodec::kHexByte: {
      char text[4];
      // For example, 0x2A shows as "2a": lower case, with no leading zero.
      std::snprintf(text, sizeof text, "%x", static_cast<unsigned char>(*field));
      return text;
    }
    default: return {};
  }
}

void StoreNumber(const PageControl& control, const std::string& text, DeviceParamRecord& record) {
  char* field = FieldBytes(record, control.field);
  if (control.codec == FieldCodec::kHexByte) {
    *field = static_cast<char>(static_cast<uint8_t>(HexTextToInt(text)));
    return;
  }
  // The leading decimal digits are clamped by the control's rule. The result is then cut to one
  // byte, or stored as a four-byte int32.
  int64_t value = ClampNumber(control.clamp, LeadingDecimal(text));
  if (EepField(control.field).width == 1) {
    *field = static_cast<char>(static_cast<uint8_t>(value));
    return;
  }
  int32_t number = static_cast<int32_t>(value);
  std::memcpy(field, &number, sizeof number);
}

}  // namespace

char* FieldBytes(DeviceParamRecord& record, EepKey field) {
  return reinterpret_cast<char*>(&record) + EepField(field).offset;
}

const char* FieldBytes(const DeviceParamRecord& record, EepKey field) {
  return reinterpret_cast<const char*>(&record) + EepField(field).offset;
}

char ListChar(int index) {
  char text[12];
  // The index is written as the first character of its hex text: 0 to 9 give their digit, and 10
  // to 15 give 'a' to 'f'.
  std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(index));
  return text[0];
}

int ListIndex(char stored, size_t entryCount) {
  // A byte below '0', or one at or past the entry count, gives -1, which means no selection.
  int index = static_cast<unsigned char>(stored) - '0';
  return index >= 0 && static_cast<size_t>(index) < entryCount ? index : -1;
}

bool CheckState(FieldCodec codec, char stored) {
  if (codec == FieldCodec::kCheckOne) return stored == '1';
  // For the other check codecs, a byte from '1' up to 0x7F counts as checked. Bytes with the high
  // bit set, such as 0xCC, are negative as signed char and count as unchecked.
  return static_cast<signed char>(stored) >= '0' && stored != '0';
}

std::string SerialShown(const char* field, size_t width) {
  std::string shown;
  // Blanks and hex digits are taken from the start, up to the first other byte, and each blank
  // shows as '0'. For example, " 1A" followed by NUL shows as "01A".
  for (size_t i = 0; i < width && (field[i] == ' ' || IsHexDigit(field[i])); ++i)
    shown += field[i] == ' ' ? '0' : field[i];
  return shown;
}

std::string ZeroPaddedLeft(std::string_view text, size_t width) {
  text = text.substr(0, width);
  // The text is cut to the width and padded with '0' on the left: "7B" in width 4 becomes "007B".
  return std::string(width - text.size(), '0') + std::string(text);
}

int64_t ClampNumber(NumberClamp clamp, int64_t value) {
  // Every case starts from the value cut to int32.
  int32_t number = static_cast<int32_t>(value);
  switch (clamp) {
    case NumberClamp::kNone: return number;
    // Only the upper limit is applied; negative values pass through unchanged.
    case NumberClamp::kPercent: return number > 100 ? 100 : number;
    case NumberClamp::kMilliamps: {
      // The value is read unsigned, so a negative becomes large and caps at 510. Values from 1 to
      // 79 are raised to 80, and 0 stays 0. For example, 50 gives 80.
      uint32_t milliamps = static_cast<uint32_t>(number);
      if (milliamps > 510) return 510;
      if (milliamps >= 1 && milliamps < 80) return 80;
      return milliamps;
    }
    case NumberClamp::kSerialStep: {
      uint8_t step = static_cast<uint8_t>(number);
      // Only the low byte counts; a step of 0 or above 99 becomes 1.
      return step == 0 || step > 99 ? 1 : step;
    }
  }
  return number;
}

void LoadControl(const PageControl& control, const DeviceParamRecord& record, ControlValue& value) {
  char stored = *FieldBytes(record, control.field);
  // The field is cleared first, so a list control, a check control or a codec without kept bytes
  // never carries text from an earlier load.
  value.loadedText.reset();
  switch (control.kind) {
    case ControlKind::kEdit:
      value.text = ShownText(control, record);
      if (KeepsLoadedBytes(control.codec)) {
        value.loadedText = value.text;
        value.loadedBytes.assign(FieldBytes(record, control.field), EepField(control.field).width);
      }
      return;
    case ControlKind::kList:
      // Only for kListOrDefault does an unset byte (0 or 0xCC) select the control's default entry.
      value.index = control.codec == FieldCodec::kListOrDefault && IsNotSet(stored)
                        ? control.defaultIndex
                        : ListIndex(stored, control.entries.size());
      return;
    case ControlKind::kCheck: value.checked = CheckState(control.codec, stored); return;
  }
}

void StoreControl(const PageControl& control, const ControlValue& value, DeviceParamRecord& record) {
  char* field = FieldBytes(record, control.field);
  size_t width = EepField(control.field).width;
  switch (control.kind) {
    case ControlKind::kList: *field = ListChar(value.index); return;
    case ControlKind::kCheck: *field = value.checked ? '1' : '0'; return;
    case ControlKind::kEdit: break;
  }
  // An edit field whose text matches what was loaded gets its original bytes back, so padding and
  // unset bytes survive a store.
  if (value.loadedText && *value.loadedText == value.text) {
    std::memcpy(field, value.loadedBytes.data(), width);
    return;
  }
  switch (control.codec) {
    case FieldCodec::kZeroPadded: {
      std::string padded = ZeroPaddedLeft(value.text, width);
      std::memcpy(field, padded.data(), width);
      return;
    }
    // Blank-text fields are padded with blanks; NUL-text and serial fields are padded with NUL.
    case FieldCodec::kBlankText: SetFieldText(field, width, value.text, ' '); return;
    case FieldCodec::kNulText:
    case FieldCodec::kSerial: SetFieldText(field, width, value.text, '\0'); return;
    case FieldCodec::kDecimal:
    case FieldCodec::kHexByte: StoreNumber(control, value.text, record); return;
    default: return;
  }
}

// Resetting loadedText makes the next StoreControl encode the default text rather than restore the
// record's old bytes.
void ShowDefault(const PageControl& control, const DeviceParamRecord& builtIn, ControlValue& value) {
  LoadControl(control, builtIn, value);
  value.loadedText.reset();
}

}  // namespace trevik::settings
