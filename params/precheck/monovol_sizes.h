#pragma once
#include <string>

#include "params/device_param_record.h"

namespace trevik {

// The one-volume Autorun layout of QD427 (LUN0Autorun on) needs both a
// Security Area and a hidden block: without the hidden block the info block
// gets no Security bound, so the Security volume would take no password.
// Empty when the record's sizes serve, else the reason, as the sheet gives it.
std::string MonovolSizeProblem(const DeviceParamRecord& params);

}  // namespace trevik
