/*
 * Makes the stress tests' test data: NewTestData uses an installed source when there is one, else
 * FillTestData seeded from the clock. The two atomic pointers let tests swap either seam without
 * locking.
 */
#include "engine/stress/test_data.h"

#include <atomic>
#include <ctime>

#include "engine/common/lcg15.h"

namespace trevik {

namespace {

uint32_t SystemSeconds() { return static_cast<uint32_t>(std::time(nullptr)); }

std::atomic<TestDataClock> g_clock{nullptr};
std::atomic<TestDataSource> g_source{nullptr};

}  // namespace

void FillTestData(uint8_t* buffer, size_t size, uint32_t nowSeconds) {
  Lcg15 generator;
  // Trailing bytes beyond the last whole group are left as they are: a size of 10 fills bytes 0 to
  // 7.
  for (size_t g = 0; g + 4 <= size; g += 4) {
    const auto offset = static_cast<uint32_t>(g);
    generator.Seed(nowSeconds + offset);
    buffer[g] = static_cast<uint8_t>(generator.Draw() >> 8);
    buffer[g + 1] = static_cast<uint8_t>(generator.Draw());
    generator.Seed(generator.Draw() + offset);
    buffer[g + 2] = static_cast<uint8_t>(generator.Draw() >> 8);
    buffer[g + 3] = static_cast<uint8_t>(generator.Draw());
  }
}

void NewTestData(uint8_t* buffer, size_t size) {
  // An installed source replaces the generator entirely, and the clock is then not read.
  if (TestDataSource source = g_source.load()) return source(buffer, size);
  TestDataClock clock = g_clock.load();
  FillTestData(buffer, size, clock ? clock() : SystemSeconds());
}

void SetTestDataClock(TestDataClock clock) { g_clock.store(clock); }
void SetTestDataSource(TestDataSource source) { g_source.store(source); }

}  // namespace trevik
