#pragma once
#include <cstdint>
#include <functional>

namespace trevik {

// Every fixed wait of the program (poll intervals, settle times after a
// controller scan, lock retries) goes through SleepMs, so tests can make the
// waits instant while the program keeps the durations it was given.
void SleepMs(uint32_t milliseconds);

// Milliseconds of a monotonic clock; advanced by SleepMs when a test clock is
// installed, so timed logic stays consistent with the skipped waits.
uint64_t NowMs();

// Replaces the real sleep with a virtual one: SleepMs returns at once and
// only advances NowMs. Passing false restores the real clock.
void UseVirtualClock(bool enabled);

}  // namespace trevik
