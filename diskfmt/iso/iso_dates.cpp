/*
 * Turns a time_t into the image's date forms from the local calendar time: the one-byte-per-field
 * recording date of directory records, the digit string of volume descriptors, and a YYYYMMDD
 * volume name. Both date forms carry the UTC offset that held at that moment.
 */
#include "diskfmt/iso/iso_dates.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace trevik::iso {

namespace {

std::tm LocalTime(time_t when) {
  std::tm local{};
  ::localtime_r(&when, &local);
  return local;
}

// ECMA-119 allows offsets from -48 (UTC-12) to +52 (UTC+13) steps.
int8_t ZoneOf(const std::tm& local) {
  // tm_gmtoff is in seconds east of UTC, so UTC+5:30 gives 19800 / 900 = 22 steps.
  long steps = local.tm_gmtoff / (15 * 60);
  return static_cast<int8_t>(std::clamp(steps, -48L, 52L));
}

}  // namespace

RecordingDate MakeRecordingDate(time_t when) {
  std::tm t = LocalTime(when);
  // tm_year counts from 1900, so 2024 is stored as 124; the clamp keeps it within one byte.
  return RecordingDate{static_cast<uint8_t>(std::clamp(t.tm_year, 0, 255)),
                       static_cast<uint8_t>(t.tm_mon + 1),
                       static_cast<uint8_t>(t.tm_mday),
                       static_cast<uint8_t>(t.tm_hour),
                       static_cast<uint8_t>(t.tm_min),
                       static_cast<uint8_t>(t.tm_sec),
                       ZoneOf(t)};
}

DescriptorDate MakeDescriptorDate(time_t when) {
  std::tm t = LocalTime(when);
  char text[64];
  std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d00", std::clamp(t.tm_year + 1900, 0, 9999),
                t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  DescriptorDate date{};
  // Only as many characters as digits holds are copied, so the NUL from snprintf is not.
  std::memcpy(date.digits, text, sizeof date.digits);
  date.zone = ZoneOf(t);
  return date;
}

DescriptorDate UnspecifiedDescriptorDate() {
  DescriptorDate date{};
  std::memset(date.digits, '0', sizeof date.digits);
  date.zone = 0;
  return date;
}

std::string DateVolumeName(time_t when) {
  std::tm t = LocalTime(when);
  char text[40];
  std::snprintf(text, sizeof text, "%04d%02d%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
  return text;
}

}  // namespace trevik::iso
