#pragma once
#include <cstddef>
#include <cstdint>

namespace trevik {

// The linear congruential generator of the stress data. Its state belongs to
// the one test that owns the object, so concurrent workers never share it.
class TestDataGenerator {
 public:
  void Seed(uint32_t seed) { state_ = seed; }
  // state = state x 214013 + 2531011 (mod 2^32); yields bits 16-30.
  uint32_t Draw() {
    state_ = state_ * 214013u + 2531011u;
    return (state_ >> 16) & 0x7FFF;
  }

 private:
  uint32_t state_ = 1;
};

// Fills `size` bytes (a multiple of 4) with the test data of second
// `nowSeconds`: per 4-byte group at offset g the generator is seeded with
// nowSeconds + g, gives bytes g and g + 1, is seeded again with its third
// draw + g and gives bytes g + 2 and g + 3.
void FillTestData(uint8_t* buffer, size_t size, uint32_t nowSeconds);

// Fills a buffer with fresh test data for one unit of a stress test: from
// the installed source, else FillTestData at the current clock second.
void NewTestData(uint8_t* buffer, size_t size);

// Test seams, set before any worker starts: the clock of the test data
// (seconds since 1970) and a replacement for the whole data source. Null
// restores the default.
using TestDataClock = uint32_t (*)();
using TestDataSource = void (*)(uint8_t* buffer, size_t size);
void SetTestDataClock(TestDataClock clock);
void SetTestDataSource(TestDataSource source);

}  // namespace trevik
