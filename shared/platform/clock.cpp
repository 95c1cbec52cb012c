/*
 * A clock that can be switched. Normally NowMs reads steady_clock and SleepMs blocks. In virtual
 * mode SleepMs only adds to a shared counter, and NowMs returns that counter.
 */
#include "shared/platform/clock.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace trevik {
namespace {

std::atomic<bool> g_virtual{false};
std::atomic<uint64_t> g_virtualNow{0};

uint64_t RealNowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

void SleepMs(uint32_t milliseconds) {
  if (g_virtual.load(std::memory_order_relaxed)) {
    g_virtualNow.fetch_add(milliseconds, std::memory_order_relaxed);
    // A virtual sleep returns at once, so yielding still gives other threads a turn.
    std::this_thread::yield();
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

uint64_t NowMs() {
  return g_virtual.load(std::memory_order_relaxed) ? g_virtualNow.load(std::memory_order_relaxed)
                                                   : RealNowMs();
}

void UseVirtualClock(bool enabled) {
  // Seeding with the real time keeps NowMs from jumping back when the virtual clock is switched
  // on.
  if (enabled) g_virtualNow.store(RealNowMs(), std::memory_order_relaxed);
  g_virtual.store(enabled, std::memory_order_relaxed);
}

}  // namespace trevik
