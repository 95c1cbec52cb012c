#pragma once
#include <cstdint>

namespace trevik {

// The 15-bit linear congruential generator of the stress data and of the
// random serial numbers: state = state x 214013 + 2531011 (mod 2^32), each
// draw yields bits 16-30. Its state belongs to the one job that owns the
// object, so concurrent workers never share it.
class Lcg15 {
 public:
  void Seed(uint32_t seed) { state_ = seed; }
  uint32_t Draw() {
    state_ = state_ * 214013u + 2531011u;
    return (state_ >> 16) & 0x7FFF;
  }

 private:
  uint32_t state_ = 1;
};

}  // namespace trevik
