#include "app/core/port_identifier.h"

namespace trevik {

void PortIdentifier::Launch(size_t row, uint8_t port, Work work, std::function<void()> finished) {
  // A row is identified by one thread at a time: a round never launches a
  // row twice, and the previous round's thread was taken before.
  if (auto old = threads_.find(row); old != threads_.end()) {
    if (old->second.joinable()) old->second.join();
    threads_.erase(old);
  }
  auto record = std::make_unique<DeviceRecord>();
  record->Clear(port);
  {
    std::lock_guard lock(shared_->mutex);
    ++shared_->running;
  }
  threads_[row] = std::thread([shared = shared_, row, work = std::move(work), finished = std::move(finished),
                               record = std::move(record)]() mutable {
    PortFindings findings;
    if (work) work(*record, findings);
    std::lock_guard lock(shared->mutex);
    if (!shared->closed) {
      shared->finished.push_back({row, std::move(record), std::move(findings)});
      // Under the lock: once Close has marked the results dropped, no thread
      // tells the window any more.
      if (finished) finished();
    }
    --shared->running;
    shared->threadEnded.notify_all();
  });
}

std::optional<PortIdentifier::Result> PortIdentifier::Take() {
  std::optional<Result> result;
  {
    std::lock_guard lock(shared_->mutex);
    if (shared_->finished.empty()) return std::nullopt;
    result = std::move(shared_->finished.front());
    shared_->finished.pop_front();
  }
  // Its thread has stored the result and told the window; it is ending.
  if (auto thread = threads_.find(result->row); thread != threads_.end()) {
    if (thread->second.joinable()) thread->second.join();
    threads_.erase(thread);
  }
  return result;
}

size_t PortIdentifier::Close(std::optional<std::chrono::steady_clock::time_point> deadline) {
  std::deque<Result> dropped;
  size_t left = 0;
  {
    std::unique_lock lock(shared_->mutex);
    auto allEnded = [this] { return shared_->running == 0; };
    if (deadline) shared_->threadEnded.wait_until(lock, *deadline, allEnded);
    else shared_->threadEnded.wait(lock, allEnded);
    left = shared_->running;
    shared_->closed = true;
    dropped.swap(shared_->finished);
  }
  for (auto& [row, thread] : threads_) {
    if (!thread.joinable()) continue;
    if (left) thread.detach();
    else thread.join();
  }
  threads_.clear();
  // Threads launched from now on report to a fresh state; those left keep
  // the closed one.
  shared_ = std::make_shared<Shared>();
  return left;
}

}  // namespace trevik
