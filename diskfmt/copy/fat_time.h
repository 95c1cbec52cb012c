#pragma once
// Host time stamps in the FAT encoding of directory entries.
#include <cstdint>
#include <ctime>

namespace trevik::fatcopy {

struct FatTimeStamp {
  uint16_t time = 0;  // hour * 2048 + minute * 32 + second / 2
  uint16_t date = 0;  // (year - 1980) * 512 + month * 32 + day
};

// The local time of `when`, held to the range a FAT date can show
// (1980-01-01 00:00:00 to 2107-12-31 23:59:58).
FatTimeStamp ToFatTime(time_t when);

}  // namespace trevik::fatcopy
