#pragma once
// Writes a planned image in one pass, front to back: system area, volume
// descriptors, each tree's directories and path tables, the file data and
// the trailing zero sectors. It only serialises what the plan settled.
#include <ctime>
#include <string>

#include "diskfmt/iso/iso_image_output.h"
#include "diskfmt/iso/iso_plan.h"

namespace trevik::iso {

bool WriteIsoImage(const IsoImagePlan& plan, time_t buildTime, ImageOutput& out, std::string& error);

}  // namespace trevik::iso
