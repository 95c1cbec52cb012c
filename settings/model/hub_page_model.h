#pragma once
// The composite devices page of QD427: the built-in hub, its product id and
// string, the external port and its clock, and the fingerprint sensor.
#include <memory>

#include "settings/model/page_model.h"

namespace trevik::settings {

std::unique_ptr<PageModel> MakeHubModel(DeviceParamRecord& record, const bool& useDefaults);

}  // namespace trevik::settings
