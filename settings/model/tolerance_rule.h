#pragma once
// The bad-block tolerance that the sheet's Save as and OK store from the
// test setting page: a small tolerance is raised to the family's least one;
// 0 (the step's default) stays 0.
#include <cstdint>

#include "devlink/device_record.h"
#include "settings/model/sheet_command.h"

namespace trevik::settings {

int32_t SheetTolerance(ChipFamily family, SheetCommand command, int32_t tolerance);

}  // namespace trevik::settings
