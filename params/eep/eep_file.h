#pragma once
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "params/device_param_record.h"

namespace trevik {

// Parameter files and "eeprom.ini" are read up to this many bytes; what a
// longer file holds beyond them is not looked at.
inline constexpr size_t kMaxParamFileBytes = 4096;

// The parameter file of one family: a header line naming the family, a
// line of 28 "=", then one "Key:value" line per row of the family, in a
// fixed order, every line ending in CR LF.

// The file text of `record` for the family `familyCode` (EepFamilyCode);
// another code gives the rows every family writes, without a header line.
std::string FormatEepText(const DeviceParamRecord& record, int familyCode);

// Writes the parameter file `path` names (ResolveParamPath); a bare name is
// turned into its full path in place, any other path stays as given.
// The file is replaced atomically: on any failure the old file stays whole
// and the operator is told. Returns true when the file was written.
bool WriteEepFile(std::string& path, const DeviceParamRecord& record, int familyCode);

// The same without telling the operator: empty when the file was written,
// else why not, naming the file (or that no file is named).
std::string WriteEepFileOrReason(std::string& path, const DeviceParamRecord& record, int familyCode);

// Several families' files written as one (WriteFilesAtomically): all of
// them, or none changes. Empty when they were written, else why not, naming
// the file; `failed` tells which of them it was.
struct EepFileToWrite {
  std::string* path;  // resolved as WriteEepFile resolves it
  const DeviceParamRecord* record;
  int familyCode;
};
std::string WriteEepFilesOrReason(std::span<const EepFileToWrite> files, size_t* failed);

// Fills the keys found in `text` into `record`; keys not in the text leave
// their fields unchanged. Each line is one key at the line start, a colon
// and its value up to the line end (CR LF or LF); a value longer than its
// field is cut at the field width. Returns the number of keys taken.
int ParseEepText(std::string_view text, DeviceParamRecord& record);

// What the operator is told when a family has no parameter file to read;
// the path and the reason follow it.
inline constexpr std::string_view kNoEepFileMessage =
    "Can't find any EEP file, all parameters of devices will be set to default !!!";

// Reads the parameter file at `path` (resolved by ResolveParamPath) into
// `record`. Returns 1 when it was read, 0 otherwise; on 0 the operator was
// told why and `record` is unchanged. A file whose header names a family
// but that lacks some of that family's rows is read: the rows it has are
// taken, the others take the family's built-in values (BuiltInParameters),
// and the operator is told which rows were missing.
int ReadEepFile(const std::string& path, DeviceParamRecord& record);

}  // namespace trevik
