#pragma once
// Shared helpers of the settings-sheet tests: the four families' globals
// saved and put back around each test, and parameter files written from a
// record.
#include <array>
#include <string>

#include "params/device_param_record.h"
#include "params/eep/param_families.h"
#include "settings/model/sheet_family.h"

namespace trevik::test {

class FamilyGlobals {
 public:
  FamilyGlobals();
  ~FamilyGlobals();

 private:
  struct Saved {
    DeviceParamRecord record;
    std::string path;
    bool useDefaults;
    bool cmdLine;
  };
  std::array<Saved, 4> saved_;
};

const settings::SheetFamily& Sheet(ChipFamily family);

// The family as a fresh install leaves it when its file could not be read:
// a cleared record, `path` as its current file, the defaults flag set.
void SetUnread(const settings::SheetFamily& family, const std::string& path);

// A cleared record with a valid plan: Public Area I alone, Tolerance 0.
DeviceParamRecord PlainRecord();

// Writes `record` as the family's parameter file at `path`.
void WriteFamilyFile(const std::string& path, ChipFamily family, const DeviceParamRecord& record);

std::string ReadText(const std::string& path);
void WriteText(const std::string& path, const std::string& text);

}  // namespace trevik::test
