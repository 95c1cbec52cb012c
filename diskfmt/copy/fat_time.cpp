/*
 * Converts host time stamps to the packed FAT time and date words, clamped to the years a FAT date
 * can show, and keeps a small ring of recent answers so that repeated seconds skip the local-time
 * conversion.
 */
#include "diskfmt/copy/fat_time.h"

namespace trevik::fatcopy {

FatTimeStamp ToFatTime(time_t when) {
  struct tm local {};
  // A failed local conversion gives midnight on 1980-01-01 (time 0).
  if (!localtime_r(&when, &local)) return FatTimeStamp{0, (1 << 5) | 1};
  FatTimeStamp stamp;
  if (local.tm_year < 80) {
    stamp.date = (1 << 5) | 1;  // 1980-01-01, 00:00:00
    return stamp;
  }
  if (local.tm_year > 207) {
    stamp.date = static_cast<uint16_t>((127 << 9) | (12 << 5) | 31);
    stamp.time = static_cast<uint16_t>((23 << 11) | (59 << 5) | 29);
    return stamp;
  }
  int second = local.tm_sec > 59 ? 59 : local.tm_sec;  // a leap second
  // Example: 2024-03-05 has tm_year 124, so ((124 - 80) << 9) | (3 << 5) | 5 = 22629.
  stamp.date = static_cast<uint16_t>(((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
  stamp.time = static_cast<uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (second / 2));
  return stamp;
}

FatTimeStamp FatTimeCache::Of(time_t when) {
  for (const Answer& a : answers_)
    if (a.known && a.when == when) return a.stamp;
  // A miss overwrites the slot at next_, which cycles through the four slots, so the oldest answer
  // is the one replaced.
  Answer& a = answers_[next_];
  next_ = (next_ + 1) % answers_.size();
  a = {true, when, ToFatTime(when)};
  return a.stamp;
}

}  // namespace trevik::fatcopy
