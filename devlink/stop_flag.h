#pragma once
#include <atomic>

namespace trevik {

// Set to 1 by "Stop Running"; the dispatcher tests it before every step and
// the steps skip each device command while it is set.
extern std::atomic<int> g_stopFlag;

inline bool StopRequested() { return g_stopFlag.load(std::memory_order_relaxed) != 0; }

}  // namespace trevik
