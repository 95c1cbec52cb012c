/*
 * Takes the owner field by compare-and-exchange and counts nested Lock calls by the owner; Unlock
 * frees the owner field only when the count is down to one.
 */
#include "devlink/spin_lock.h"

#include <sys/syscall.h>
#include <unistd.h>

#include "shared/platform/clock.h"

namespace trevik {

CSpinLock g_deviceLock;

uint32_t CurrentThreadId() {
  // Cached per thread, so the system call runs once for each thread.
  thread_local const uint32_t id = static_cast<uint32_t>(syscall(SYS_gettid));
  return id;
}

bool CSpinLock::TryLock(uint32_t threadId) {
  uint32_t expected = 0;
  if (!owner_.compare_exchange_strong(expected, threadId)) return false;
  count_ = 1;
  return true;
}

void CSpinLock::Lock() {
  const uint32_t self = CurrentThreadId();
  if (owner_.load() == self) {
    ++count_;
    return;
  }
  while (!TryLock(self)) SleepMs(50);
}

void CSpinLock::Unlock() {
  if (owner_.load() != CurrentThreadId()) return;
  if (count_ > 1) {
    --count_;
    return;
  }
  count_ = 0;
  owner_.exchange(0);
}

}  // namespace trevik
