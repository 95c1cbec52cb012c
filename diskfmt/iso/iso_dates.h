#pragma once
// Dates of the image: local times with the offset from UTC that held at
// that moment, in 15-minute steps.
#include <ctime>
#include <string>

#include "diskfmt/iso/iso_records.h"

namespace trevik::iso {

RecordingDate MakeRecordingDate(time_t when);
DescriptorDate MakeDescriptorDate(time_t when);
// "0000000000000000" with offset 0: the form for a date not specified.
DescriptorDate UnspecifiedDescriptorDate();
// "YYYYMMDD" of the local date, the volume name when none is given.
std::string DateVolumeName(time_t when);

}  // namespace trevik::iso
