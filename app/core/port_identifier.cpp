#include "app/core/port_identifier.h"

namespace trevik {

void PortIdentifier::Launch(size_t row, uint8_t port, const std::function<void(DeviceRecord&)>& identify,
                            std::function<void()> finished) {
  // A row is identified by one thread at a time: a round never launches a
  // row twice, and the previous round's thread was taken before.
  if (auto old = threads_.find(row); old != threads_.end()) {
    if (old->second.joinable()) old->second.join();
    threads_.erase(old);
  }
  auto record = std::make_unique<DeviceRecord>();
  record->Clear(port);
  threads_[row] = std::thread([this, row, identify, finished = std::move(finished), record = std::move(record)]() mutable {
    if (identify) identify(*record);
    {
      std::lock_guard lock(mutex_);
      finished_.push_back({row, std::move(record)});
    }
    if (finished) finished();
  });
}

std::optional<PortIdentifier::Result> PortIdentifier::Take() {
  std::optional<Result> result;
  {
    std::lock_guard lock(mutex_);
    if (finished_.empty()) return std::nullopt;
    result = std::move(finished_.front());
    finished_.pop_front();
  }
  // Its thread has stored the result and at most tells the window now.
  if (auto thread = threads_.find(result->row); thread != threads_.end()) {
    if (thread->second.joinable()) thread->second.join();
    threads_.erase(thread);
  }
  return result;
}

void PortIdentifier::JoinAll() {
  for (auto& [row, thread] : threads_)
    if (thread.joinable()) thread.join();
  threads_.clear();
  std::lock_guard lock(mutex_);
  finished_.clear();
}

}  // namespace trevik
