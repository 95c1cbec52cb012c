/*
 * Reads parameter text into a DeviceParamRecord. The text is split into lines, the first value of
 * each known key is collected, and each value is converted by its key's kind and copied to that
 * field's offset. ReadEepFile wraps this with file handling: it reports missing or unreadable
 * files and files with no known key. For a file whose header names a family, it first fills that
 * family's absent rows from the built-in record and then lets the file's own values overwrite
 * them. Collected values are views into the read text, which must outlive them.
 */
#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "params/eep/builtin_parameters.h"
#include "params/eep/eep_file.h"
#include "params/eep/param_families.h"
#include "params/file/decimal_text.h"
#include "params/file/hex_text.h"
#include "params/file/param_file_head.h"
#include "params/file/param_path.h"
#include "shared/platform/input_file.h"
#include "shared/platform/message_sink.h"

namespace trevik {
namespace {

constexpr size_t kKeyCount = static_cast<size_t>(EepKey::kCount);
using FoundValues = std::array<std::optional<std::string_view>, kKeyCount>;

// The value of every known key, taken from the line that starts with
// "Key:"; the first such line of a key counts.
FoundValues FindValues(std::string_view text) {
  FoundValues found;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // The key is everything before the first colon, compared exactly, so "RW:050" gives key "RW"
    // and value "050". A line such as " RW:050", or one with an unknown key, matches nothing, and
    // a value may itself contain colons.
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view key = line.substr(0, colon);
    for (size_t i = 0; i < kKeyCount; ++i) {
      if (EepField(static_cast<EepKey>(i)).key == key) {
        // A later line for the same key is ignored.
        if (!found[i]) found[i] = line.substr(colon + 1);
        break;
      }
    }
  }
  return found;
}

std::string_view UpToNul(std::string_view value) { return value.substr(0, value.find('\0')); }

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// A number of at most `chars` characters, held at the limits of T.
template <typename T>
void StoreDecimal(char* field, std::string_view value, size_t chars) {
  int64_t number = LeadingDecimal(value.substr(0, chars));
  // An out-of-range number is held at the type's limits: if LeadingDecimal gives 300 for
  // SNInterval, the uint8_t field gets 255, and a negative number in an unsigned field gets 0.
  number = std::clamp<int64_t>(number, std::numeric_limits<T>::min(), std::numeric_limits<T>::max());
  T stored = static_cast<T>(number);
  // The value is copied with memcpy because the packed record leaves multi-byte fields unaligned;
  // RW, for example, sits at offset 51.
  std::memcpy(field, &stored, sizeof stored);
}

void ApplyValue(const EepFieldSpec& entry, std::string_view value, DeviceParamRecord& record) {
  char* field = reinterpret_cast<char*>(&record) + entry.offset;
  switch (entry.kind) {
    case EepKind::kBlankText:
      SetFieldText(field, entry.width, UpToNul(value), ' ');
      return;
    case EepKind::kNulText:
      SetFieldText(field, entry.width, UpToNul(value), '\0');
      return;
    case EepKind::kSerial: {
      size_t digits = 0;
      while (digits < value.size() && IsHexDigit(value[digits])) ++digits;
      SetFieldText(field, entry.width, value.substr(0, digits), '\0');
      // The letters follow DisSN as it stands at this point. Apply takes keys in EepKey order,
      // where DisSN comes before StartSerial, so a DisSN from the same text is already in place.
      SetSerialLetters(record, record.DisSN);
      return;
    }
    case EepKind::kOption:
      *field = value.empty() ? '\0' : value[0];
      return;
    case EepKind::kInt32:
      StoreDecimal<int32_t>(field, value, entry.readChars);
      return;
    case EepKind::kUInt16:
      StoreDecimal<uint16_t>(field, value, entry.readChars);
      return;
    case EepKind::kUInt8:
      StoreDecimal<uint8_t>(field, value, entry.readChars);
      return;
    case EepKind::kHexByte:
      *reinterpret_cast<uint8_t*>(field) = static_cast<uint8_t>(HexTextToInt(value.substr(0, entry.readChars)));
      return;
  }
}

int Apply(const FoundValues& found, DeviceParamRecord& record) {
  int taken = 0;
  // Fields are filled in key-index order, not in the order their lines appear in the text.
  for (size_t i = 0; i < kKeyCount; ++i) {
    if (!found[i]) continue;
    ApplyValue(EepField(static_cast<EepKey>(i)), *found[i], record);
    ++taken;
  }
  return taken;
}

// The rows of `family` that the text lacks; none when the text names no
// family.
std::vector<EepKey> MissingRows(const ParamFamily* family, const FoundValues& found) {
  std::vector<EepKey> missing;
  if (!family) return missing;
  for (EepKey key : family->rows)
    if (!found[static_cast<size_t>(key)]) missing.push_back(key);
  return missing;
}

// A row the file lacks takes the family's built-in value, so that no field
// is left as whatever the record held before.
void TakeBuiltInValues(const ParamFamily& family, const std::vector<EepKey>& rows, DeviceParamRecord& record) {
  const DeviceParamRecord& builtIn = BuiltInParameters(family.chipFamily);
  for (EepKey key : rows) {
    const EepFieldSpec& field = EepField(key);
    // Raw field bytes are copied, so text fields keep the built-in record's padding.
    std::memcpy(reinterpret_cast<char*>(&record) + field.offset,
                reinterpret_cast<const char*>(&builtIn) + field.offset, field.width);
  }
}

std::string KeyList(const std::vector<EepKey>& keys) {
  std::string list;
  for (EepKey key : keys) {
    if (!list.empty()) list += ", ";
    list += EepField(key).key;
  }
  return list;
}

// What a built-in value the operator did not choose does to the run, where
// it is not plain: a Public Area I of the built-in 0 MB holds no file.
std::string WhatBuiltInValuesMean(const std::vector<EepKey>& missing, const DeviceParamRecord& record) {
  const bool pub1Missing = std::find(missing.begin(), missing.end(), EepKey::Pub1Blk) != missing.end();
  const std::string folder = FieldText(record.Pub1Folder);
  // The note is given only when Pub1Blk came from the built-ins (0), a Pub1Folder is named and
  // Pub1Option is '1'. A Pub1Blk set by the file gives no note.
  if (!pub1Missing || record.Pub1Blk != 0 || folder.empty() || OptionValue(record.Pub1Option) != '1') return {};
  return " Pub1Blk = 0 MB leaves Public Area I no room for files: Start refuses every disk (Code:0xa4) while " +
         folder + " (Pub1Folder) holds any.";
}

}  // namespace

int ParseEepText(std::string_view text, DeviceParamRecord& record) {
  return Apply(FindValues(text), record);
}

int ReadEepFile(const std::string& path, DeviceParamRecord& record) {
  // An empty resolved path is reported as a missing file, with no path in the message.
  const std::string resolved = ResolveParamPath(path);
  std::string text;
  bool cut = false;
  const InputFileStatus read =
      resolved.empty() ? InputFileStatus{InputFileFault::kMissing, "no file named"}
                       : ReadParamFileHead(resolved, text, cut);
  if (read.fault == InputFileFault::kMissing) {
    const std::string where = resolved.empty() ? "" : " (" + InputFileProblem(resolved, read) + ")";
    ShowMessage(std::string(kNoEepFileMessage) + where);
    return 0;
  }
  if (!read.Ok()) {
    ShowMessage("Read EEP file error!!! (" + InputFileProblem(resolved, read) + ")");
    return 0;
  }
  FoundValues found = FindValues(text);
  // A text with no known key at all is refused, and the record is left as it was.
  if (std::none_of(found.begin(), found.end(), [](const auto& v) { return v.has_value(); })) {
    ShowMessage("EEP file " + resolved + " holds no parameters, it is not read !!!" + WhatWasNotRead(cut));
    return 0;
  }
  // A row the family's file lacks takes the built-in value; the operator
  // learns which ones.
  const ParamFamily* family = ParamFamilyByHeader(text);
  const std::vector<EepKey> missing = MissingRows(family, found);
  // missing is non-empty only when ParamFamilyByHeader found a family, so family is set here.
  // Built-in values go in first so that the file's own rows, applied next, win.
  if (!missing.empty()) TakeBuiltInValues(*family, missing, record);
  Apply(found, record);
  if (missing.empty()) return 1;
  // Copying built-in rows does not touch serialLetterA or serialLetterB, which are not keys, so
  // the letters are derived again from the final DisSN.
  SetSerialLetters(record, record.DisSN);
  ShowMessage("EEP file " + resolved + " has no line for " + KeyList(missing) +
              ": these parameters take the built-in defaults of " + std::string(FamilyName(*family)) + " !!!" +
              WhatBuiltInValuesMean(missing, record) + WhatWasNotRead(cut));
  return 1;
}

}  // namespace trevik
