#pragma once
#include <atomic>
#include <cstdint>

namespace trevik {

// The program's one re-entrant lock: an owner thread id and a recursion
// count, taken by compare-and-exchange with a 50 ms sleep between attempts.
class CSpinLock {
 public:
  bool TryLock(uint32_t threadId);
  void Lock();
  void Unlock();

  uint32_t Count() const { return count_; }
  uint32_t Owner() const { return owner_.load(); }

 private:
  uint32_t count_ = 0;               // touched only by the owner
  std::atomic<uint32_t> owner_{0};   // 0 = free
};

// Releases the lock it holds (when not null) on every way out of a scope.
class CSpinLockGuard {
 public:
  explicit CSpinLockGuard(CSpinLock* lock) : lock_(lock) {
    if (lock_) lock_->Lock();
  }
  ~CSpinLockGuard() {
    if (lock_) lock_->Unlock();
  }
  CSpinLockGuard(const CSpinLockGuard&) = delete;
  CSpinLockGuard& operator=(const CSpinLockGuard&) = delete;

 private:
  CSpinLock* lock_;
};

// A non-zero id of the calling thread.
uint32_t CurrentThreadId();

extern CSpinLock g_deviceLock;

}  // namespace trevik
