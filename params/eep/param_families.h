#pragma once
#include <span>
#include <string>
#include <string_view>

#include "devlink/device_record.h"
#include "params/device_param_record.h"
#include "params/eep/eep_fields.h"

namespace trevik {

// The family codes WriteEepFile takes.
enum EepFamilyCode : int {
  EEP_CODE_421 = 1,
  EEP_CODE_JQMUFD = 7,
  EEP_CODE_426 = 8,
  EEP_CODE_427 = 9,
};

// Everything the parameter store knows about one family: its file's header
// word and rows, its "eeprom.ini" key and file names, and its globals.
struct ParamFamily {
  ChipFamily chipFamily;
  int fileCode;
  std::string_view header;           // first line of its parameter file
  std::span<const EepKey> rows;      // the keys its file holds, in order
  std::string_view iniKey;           // line key in "eeprom.ini", with its colon
  std::string_view defaultName;      // used while another family's file came from the command line
  std::string_view fallbackName;     // used when "eeprom.ini" cannot be read
  std::string_view fallbackMessage;  // shown when its "eeprom.ini" line has no line end
  DeviceParamRecord& record;
  std::string& path;
  bool& useDefaults;
  bool& cmdLine;
};

// The four families in the order start-up handles them: QD426, QD421, QD427,
// JQM-UFD.
std::span<const ParamFamily> ParamFamilies();

// nullptr for a code or family that has no parameter file.
const ParamFamily* ParamFamilyByCode(int fileCode);
const ParamFamily* ParamFamilyOf(ChipFamily family);

// The family whose header word is the first line of `text`, if any.
const ParamFamily* ParamFamilyByHeader(std::string_view text);

// The family's name as "eeprom.ini" keys it: "QD426", "QD421", "QD427",
// "JQMUFD".
std::string_view FamilyName(const ParamFamily& family);

// The keys every family writes, for a code that names no family (written
// without a header line).
std::span<const EepKey> CommonEepRows();

}  // namespace trevik
