#pragma once
// Host time stamps in the FAT encoding of directory entries.
#include <array>
#include <cstddef>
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

// ToFatTime with its last answers kept, for one copy: the files of a
// prepared tree share few seconds, and every conversion to local time takes
// the C library's time-zone lock.
class FatTimeCache {
 public:
  FatTimeStamp Of(time_t when);

 private:
  struct Answer {
    bool known = false;
    time_t when = 0;
    FatTimeStamp stamp;
  };
  std::array<Answer, 4> answers_{};
  size_t next_ = 0;  // the answer replaced next
};

}  // namespace trevik::fatcopy
