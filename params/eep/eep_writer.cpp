/*
 * Turns a device parameter record into the text of a family's parameter file and writes it to disk
 * through WriteFileAtomically or WriteFilesAtomically. FormatEepText picks the family's rows, and
 * FormatValue reads each row's field at its offset in the record and renders it by the field's
 * kind. WriteEepFile reports a failure to the operator through ShowMessage. WriteEepFileOrReason
 * and WriteEepFilesOrReason return the reason as text instead, empty on success. The caller's path
 * strings are changed in place when they hold a bare file name.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "params/eep/eep_file.h"
#include "params/eep/param_families.h"
#include "params/file/param_path.h"
#include "shared/platform/atomic_file.h"
#include "shared/platform/debug_output.h"
#include "shared/platform/message_sink.h"

namespace trevik {
namespace {

constexpr std::string_view kRuleLine = "============================";
constexpr int kCreateAttempts = 32;
constexpr uint32_t kCreateRetryMs = 10;

// Copies the bytes rather than casting the pointer, so a field at any offset within the record is
// read whatever its alignment.
template <typename T>
T LoadNumber(const char* field) {
  T value;
  std::memcpy(&value, field, sizeof value);
  return value;
}

// A text as it stands in the record; a CR or LF (which no reader keeps)
// ends it too, so a value can never spill into another line.
std::string TextValue(const char* field, size_t width) {
  std::string text = FieldText(field, width);
  return text.substr(0, text.find_first_of("\r\n"));
}

std::string FormatValue(const EepFieldSpec& entry, const DeviceParamRecord& record) {
  const char* field = reinterpret_cast<const char*>(&record) + entry.offset;
  switch (entry.kind) {
    case EepKind::kBlankText:
    case EepKind::kNulText:
    case EepKind::kSerial:
      // The ISO folder row is left blank whenever the ISO file field holds no text.
      if (field == record.ISOFolder && FieldText(record.ISOFile).empty()) return {};
      return TextValue(field, entry.width);
    case EepKind::kOption: {
      char c = OptionValue(*field);
      // A CR or LF option byte would break the line, so it is written as '0'.
      return std::string(1, (c == '\r' || c == '\n') ? '0' : c);
    }
    case EepKind::kInt32:
      return std::to_string(LoadNumber<int32_t>(field));
    case EepKind::kUInt16: {
      uint16_t value = LoadNumber<uint16_t>(field);
      // A stored 0xCCCC is written as 0; any other value is written as its decimal digits.
      return std::to_string(value == 0xCCCC ? 0 : value);
    }
    case EepKind::kUInt8:
      return std::to_string(LoadNumber<uint8_t>(field));
    case EepKind::kHexByte: {
      char text[4];
      // Lowercase hex with no leading zero: 10 gives "a" and 255 gives "ff". Four bytes hold at
      // most two digits and the terminator.
      std::snprintf(text, sizeof text, "%x", LoadNumber<uint8_t>(field));
      return text;
    }
  }
  return {};
}

}  // namespace

// With a known code the header line comes first. An unknown code gives only the rule line and the
// common rows. Each row is its key, a colon and its value, and every line ends in CR LF.
std::string FormatEepText(const DeviceParamRecord& record, int familyCode) {
  const ParamFamily* family = ParamFamilyByCode(familyCode);
  std::string text;
  if (family) text.append(family->header).append("\r\n");
  text.append(kRuleLine).append("\r\n");
  for (EepKey key : family ? family->rows : CommonEepRows()) {
    const EepFieldSpec& entry = EepField(key);
    text.append(entry.key).append(":").append(FormatValue(entry, record)).append("\r\n");
  }
  return text;
}

namespace {

// The file `path` names; only a bare name (no folder at all) is turned
// into its full path in the caller's text; a path such as ".\defq21.eep"
// stays as the operator gave it, in the sheet's and the window's titles
// alike.
std::string ResolveInPlace(std::string& path) {
  std::string resolved = ResolveParamPath(path);
  if (path.find_first_of("\\/") == std::string::npos) path = resolved;
  return resolved;
}

WriteFileResult WriteParamFile(std::string& path, std::string& resolved, const DeviceParamRecord& record,
                               int familyCode) {
  resolved = ResolveInPlace(path);
  // An empty resolved path fails as a create failure with ENOENT before any file is touched.
  if (resolved.empty()) return {WriteFileResult::kCreateFailed, ENOENT};
  return WriteFileAtomically(resolved, FormatEepText(record, familyCode), kCreateAttempts, kCreateRetryMs);
}

// Which file stayed as it was, and why.
std::string FailureText(const std::string& path, const WriteFileResult& result) {
  return path.empty() ? std::string("no parameter file is named") : path + ": " + WriteFailureReason(result);
}

}  // namespace

std::string WriteEepFileOrReason(std::string& path, const DeviceParamRecord& record, int familyCode) {
  const EepFileToWrite file{&path, &record, familyCode};
  // A single file goes through the batch path, with no failing index asked for.
  return WriteEepFilesOrReason({&file, 1}, nullptr);
}

// Every path is resolved and every text formatted before any write begins. A path that resolves to
// nothing therefore stops the batch with no file written, and `failed` is set to its index.
std::string WriteEepFilesOrReason(std::span<const EepFileToWrite> files, size_t* failed) {
  std::vector<std::string> texts;
  std::vector<FileToWrite> writes;
  // Reserving the full count means push_back never reallocates, so each text stays at one address
  // for the whole loop.
  texts.reserve(files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string resolved = ResolveInPlace(*files[i].path);
    if (resolved.empty()) {
      if (failed) *failed = i;
      return FailureText(resolved, {});
    }
    texts.push_back(FormatEepText(*files[i].record, files[i].familyCode));
    writes.push_back({resolved, texts.back()});
  }
  size_t at = 0;
  const WriteFileResult result = WriteFilesAtomically(writes, kCreateAttempts, kCreateRetryMs, &at);
  if (result.kind == WriteFileResult::kOk) return {};
  // `at` is the index WriteFilesAtomically gives for the failing file, and the message names that
  // file's resolved path.
  if (failed) *failed = at;
  return FailureText(writes[at].path, result);
}

bool WriteEepFile(std::string& path, const DeviceParamRecord& record, int familyCode) {
  std::string resolved;
  const WriteFileResult result = WriteParamFile(path, resolved, record, familyCode);
  if (result.kind == WriteFileResult::kOk) return true;
  const std::string where = " (" + FailureText(resolved, result) + ")";
  // kCreateFailed also logs the system error code; kZeroWritten falls to the default message.
  switch (result.kind) {
    case WriteFileResult::kCreateFailed:
      ShowMessage("Invalid_Handle_Value !!!" + where);
      DebugOutput("Last Error Code : " + std::to_string(result.systemError));
      break;
    case WriteFileResult::kWriteFailed:
      ShowMessage("Write EEP file fail !!!" + where);
      break;
    default:
      ShowMessage("Zero Bytes written !!!" + where);
      break;
  }
  return false;
}

}  // namespace trevik
