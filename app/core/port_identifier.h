#pragma once
// Identification of the ports, all at once, each on a thread of its own: a
// disk that never becomes ready holds its readiness loop for seconds, and
// only its own thread with it. Each thread fills a record
// of its own; the window's thread takes the finished records one by one and
// applies them, so the live records never leave the window's thread.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "devlink/device_record.h"

namespace trevik {

class PortIdentifier {
 public:
  struct Result {
    size_t row = 0;
    std::unique_ptr<DeviceRecord> record;  // cleared, portIndex set, identified
  };

  PortIdentifier() = default;
  ~PortIdentifier() { JoinAll(); }
  PortIdentifier(const PortIdentifier&) = delete;
  PortIdentifier& operator=(const PortIdentifier&) = delete;

  // Window thread: identifies `port` for `row` on a new thread with
  // `identify`, then calls `finished` on that thread once the result can be
  // taken.
  void Launch(size_t row, uint8_t port, const std::function<void(DeviceRecord&)>& identify,
              std::function<void()> finished);
  // Window thread: the next finished result (in the order they finished),
  // or nothing while none is finished.
  std::optional<Result> Take();
  // Window thread: waits for every thread; their results are dropped.
  void JoinAll();

 private:
  std::mutex mutex_;
  std::deque<Result> finished_;         // guarded by mutex_
  std::map<size_t, std::thread> threads_;  // window thread only
};

}  // namespace trevik
