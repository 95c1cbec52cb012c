#pragma once
#include <cstddef>
#include <cstdint>

namespace trevik {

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
