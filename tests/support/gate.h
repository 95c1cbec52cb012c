#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace trevik::test {

// A gate that holds whoever waits on it until it is opened, or until
// `limit` has passed (then `TimedOut` tells it: the holder was not let go
// by the test).
class Gate {
 public:
  explicit Gate(bool open = false) : open_(open) {}
  void Open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    cv_.notify_all();
  }
  // Closes it again; AwaitHolder then waits for the next one to come.
  void Close() {
    std::lock_guard lock(mutex_);
    open_ = false;
    entered_ = 0;
  }
  void Wait(std::chrono::milliseconds limit = std::chrono::seconds(2)) {
    std::unique_lock lock(mutex_);
    ++waiting_;
    ++entered_;
    cv_.notify_all();
    if (!cv_.wait_for(lock, limit, [this] { return open_; })) timedOut_ = true;
    --waiting_;
  }
  // Waits until someone has come to the gate (and may wait there still).
  bool AwaitHolder(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, limit, [this] { return entered_ > 0; });
  }
  // True while someone waits at the gate.
  bool Holding() {
    std::lock_guard lock(mutex_);
    return waiting_ > 0;
  }
  bool TimedOut() {
    std::lock_guard lock(mutex_);
    return timedOut_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool open_;
  int waiting_ = 0;
  int entered_ = 0;
  bool timedOut_ = false;
};

}  // namespace trevik::test
