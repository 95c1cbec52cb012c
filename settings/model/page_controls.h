#pragma once
// The controls of a settings page as plain data: what each control is, the
// record field it edits and how its value meets that field. The pages
// differ in tables of these; one set of rules loads and stores them all.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "params/device_param_record.h"
#include "params/eep/eep_fields.h"

namespace trevik::settings {

enum class ControlKind : uint8_t { kEdit, kList, kCheck };

// How a control's value meets its record field.
enum class FieldCodec : uint8_t {
  kZeroPadded,     // VID, PID, HubPID: shown as stored; stored right-justified, '0' on the left
  kBlankText,      // inquiry texts: shown without trailing blanks; stored blank-padded
  kNulText,        // USB strings: shown up to the first NUL without trailing blanks; NUL-padded
  kSerial,         // StartSerial: shown up to a character that is no hex digit nor blank,
                   // blanks as '0'; stored NUL-padded
  kMask,           // SNMask: shown with NULs as '#'; stored by the test page's mask rule
  kDecimal,        // 32-bit or 8-bit number in decimal
  kHexByte,        // 8-bit number in lower-case hexadecimal
  kList,           // the hex digit of the entry's index; 'f' for none
  kListOrDefault,  // as kList, but a byte 0 or 0xCC selects the default entry
  kCheckOne,       // checked only by '1'
  kCheckDigit,     // a byte below '0' (0 and 0xCC included) is unchecked, else its digit
};

// What the operator can type into an edit.
// kPathChars: any character but the control characters (a line end, a tab),
// which a parameter-file line cannot carry. kVolumeLabel: what a FAT volume
// label can hold (FatLabelChar).
enum class InputChars : uint8_t { kPrintable, kDigits, kHex, kPathChars, kVolumeLabel };

// What a number's store does to it before it reaches the record.
enum class NumberClamp : uint8_t {
  kNone,
  kPercent,      // above 100: 100
  kMilliamps,    // taken unsigned: above 510: 510; 1 to 79: 80; 0 stays
  kSerialStep,   // as a byte: 0 and above 99: 1
};

struct PageControl {
  EepKey field;
  ControlKind kind;
  FieldCodec codec;
  std::string_view label;
  std::string_view group;                        // the group box it sits in; empty: none
  std::string_view suffix = {};                  // a text right of the control
  int limit = 0;                                 // edits: characters
  InputChars input = InputChars::kPrintable;     // edits
  std::span<const std::string_view> entries = {};  // lists
  // kListOrDefault: the entry a byte 0 or 0xCC selects, the family's
  // built-in entry (set by the page from BuiltInParameters).
  int defaultIndex = 0;
  bool templateDisabled = false;                 // created disabled; the unlock gesture enables it
  NumberClamp clamp = NumberClamp::kNone;
};

// What a control shows. Texts hold the record's bytes one per character
// (Latin-1).
struct ControlValue {
  std::string text;    // edits
  int index = -1;      // lists; -1: no selection
  bool checked = false;
  bool enabled = true;
  // A text loaded from the record and the field's bytes then: an edit that
  // still shows that text stores those bytes back unchanged.
  std::optional<std::string> loadedText;
  std::string loadedBytes;
};

// The field's bytes in the record.
char* FieldBytes(DeviceParamRecord& record, EepKey field);
const char* FieldBytes(const DeviceParamRecord& record, EepKey field);

// The control set from its field by the codec (enabling untouched).
void LoadControl(const PageControl& control, const DeviceParamRecord& record, ControlValue& value);
// The field set from the control by the codec and the control's clamp. kMask
// fields are left to the test page's mask rule.
void StoreControl(const PageControl& control, const ControlValue& value, DeviceParamRecord& record);
// The control showing its field of `builtIn`, the family's built-in
// parameters, as an edit the operator typed (no loaded bytes kept).
void ShowDefault(const PageControl& control, const DeviceParamRecord& builtIn, ControlValue& value);

// The encodings, for the rules that apply them outside the tables.
char ListChar(int index);                       // '0'..'9','a'.., 'f' for none
int ListIndex(char stored, size_t entryCount);  // -1 when no entry has that index
bool CheckState(FieldCodec codec, char stored);
std::string SerialShown(const char* field, size_t width);
std::string ZeroPaddedLeft(std::string_view text, size_t width);
int64_t ClampNumber(NumberClamp clamp, int64_t value);

}  // namespace trevik::settings
