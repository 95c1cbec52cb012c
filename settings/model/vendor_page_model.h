#pragma once
// The vendor data page of every family: the identity fields of the record.
#include <memory>

#include "devlink/device_record.h"
#include "settings/model/page_model.h"

namespace trevik::settings {

std::unique_ptr<PageModel> MakeVendorModel(ChipFamily family, DeviceParamRecord& record,
                                           const bool& useDefaults);

}  // namespace trevik::settings
