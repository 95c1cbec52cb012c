#pragma once
#include "devlink/device_record.h"
#include "params/device_param_record.h"

namespace trevik {

// A family's built-in parameters: what its settings pages show while the
// family's file could not be read, and what a row missing from the family's
// file takes. Fields of rows the family's file does not hold stay zero; a
// family without a parameter file gets a zero record.
const DeviceParamRecord& BuiltInParameters(ChipFamily family);

}  // namespace trevik
