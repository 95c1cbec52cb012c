/*
 * Implements the settings-sheet test helpers. FamilyGlobals copies the record, path, defaults flag
 * and command-line flag of the first four ParamFamilies() entries when built, and writes them back
 * when destroyed, so a test may change those globals freely. The free functions build records and
 * move parameter files between disk and strings.
 */
#include "tests/sheet/sheet_test_files.h"

#include <cstring>
#include <fstream>
#include <sstream>

#include "params/eep/eep_file.h"

namespace trevik::test {

FamilyGlobals::FamilyGlobals() {
  for (size_t i = 0; i < 4; ++i) {
    const ParamFamily& f = ParamFamilies()[i];
    saved_[i] = {f.record, f.path, f.useDefaults, f.cmdLine};
  }
}

FamilyGlobals::~FamilyGlobals() {
  for (size_t i = 0; i < 4; ++i) {
    const ParamFamily& f = ParamFamilies()[i];
    f.record = saved_[i].record;
    f.path = saved_[i].path;
    f.useDefaults = saved_[i].useDefaults;
    f.cmdLine = saved_[i].cmdLine;
  }
}

const settings::SheetFamily& Sheet(ChipFamily family) { return settings::SheetFamilyOf(family); }

void SetUnread(const settings::SheetFamily& family, const std::string& path) {
  // Zeroes the whole record byte by byte, so every field, padding included, reads as zero.
  std::memset(&family.params.record, 0, sizeof family.params.record);
  family.params.path = path;
  family.params.useDefaults = true;
}

DeviceParamRecord PlainRecord() {
  DeviceParamRecord record;
  std::memset(&record, 0, sizeof record);
  record.Pub1Option = '1';
  record.SecOption = record.Pub2Option = record.AutorunOption = '0';
  record.Pub1Blk = 0xFFFF;
  return record;
}

void WriteFamilyFile(const std::string& path, ChipFamily family, const DeviceParamRecord& record) {
  // The stream is opened in binary mode, so the formatted text reaches the file byte for byte.
  std::ofstream(path, std::ios::binary) << FormatEepText(record, ParamFamilyOf(family)->fileCode);
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A file that cannot be opened gives an empty string.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace trevik::test
