#pragma once
// Identification of the ports, all at once, each on a thread of its own: a
// disk that never becomes ready holds its readiness loop for seconds, and
// only its own thread with it. Each thread fills a record
// of its own; the window's thread takes the finished records one by one and
// applies them, so the live records never leave the window's thread.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "devlink/device_record.h"
#include "params/precheck/source_measures.h"

namespace trevik {

// What the work on a port found beside its record: the Start pre-check's
// lines and error bits, which the window adds to the record it takes, and
// the source sizes it measured, which the window stores in the family's
// record.
struct PortFindings {
  std::string preCheckLines;
  uint32_t preCheckErrors = 0;
  MeasuredSizes sizes;
};

class PortIdentifier {
 public:
  struct Result {
    size_t row = 0;
    std::unique_ptr<DeviceRecord> record;  // cleared, portIndex set, identified
    PortFindings findings;
  };
  // The work on one port: identification and the commands that follow it.
  using Work = std::function<void(DeviceRecord&, PortFindings&)>;

  PortIdentifier() = default;
  ~PortIdentifier() { Close(std::nullopt); }
  PortIdentifier(const PortIdentifier&) = delete;
  PortIdentifier& operator=(const PortIdentifier&) = delete;

  // Window thread: runs `work` for `row` on a new thread, on a record of
  // `port`, then calls `finished` on that thread once the result can be
  // taken.
  void Launch(size_t row, uint8_t port, Work work, std::function<void()> finished);
  // Window thread: the next finished result (in the order they finished),
  // or nothing while none is finished.
  std::optional<Result> Take();
  // Window thread: waits for every thread until `deadline` (none: without
  // a bound) and drops their results. A disk that never answers holds its
  // thread in a command: such a thread is left running, and when it ends it
  // frees its own record and calls nothing, neither `finished` nor this
  // identifier. Returns how many were left.
  size_t Close(std::optional<std::chrono::steady_clock::time_point> deadline);

 private:
  // What the threads share with the identifier; each thread holds it, so a
  // thread left by Close touches only what it owns.
  struct Shared {
    std::mutex mutex;
    std::condition_variable threadEnded;
    size_t running = 0;          // guarded by mutex
    bool closed = false;         // guarded by mutex: results are dropped
    std::deque<Result> finished; // guarded by mutex
  };
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
  std::map<size_t, std::thread> threads_;  // window thread only
};

}  // namespace trevik
