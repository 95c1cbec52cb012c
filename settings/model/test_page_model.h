#pragma once
// The test setting page of every family: erase, disk checks, read/write
// test, serial-number scheme, tolerance, power and flash options.
#include <memory>

#include "devlink/device_record.h"
#include "settings/model/page_model.h"

namespace trevik::settings {

inline constexpr std::string_view kMaskTooFewDigits = "Serial number at least contains 4 digits !!!";

// The serial-number mode whose custom edits are enabled.
inline constexpr int kCustomSerialMode = 4;

std::unique_ptr<PageModel> MakeTestModel(ChipFamily family, DeviceParamRecord& record, const bool& useDefaults);

// The text the page stores into SNMask from the mask edit's text and the
// edit's text afterwards; `tooFew` tells that fewer than four counter
// digits were left, so SNMask became fourteen '#'.
struct MaskResult {
  std::string mask;  // 14 characters
  std::string shown;
  bool tooFew;
};
MaskResult StoredMask(std::string_view text);

}  // namespace trevik::settings
