/*
 * Keeps two buffers: the caller fills buffers_[filling_] while Run writes the one in pending_ on
 * its own thread. Hand waits for the previous write, makes the filled buffer pending and switches
 * sides; Drain waits for the last write. The first failure is kept in error_, and later buffers
 * are dropped unwritten.
 */
#include "diskfmt/iso/write_behind.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "devlink/alloc_buffer.h"

namespace trevik::iso {

WriteBehind::WriteBehind(int fd, std::string path) : fd_(fd), path_(std::move(path)) {
  for (uint8_t*& buffer : buffers_) buffer = static_cast<uint8_t*>(AllocBuffer(kBufferSize));
  thread_ = std::thread([this] { Run(); });
}

WriteBehind::~WriteBehind() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Run leaves only once nothing is pending, so a buffer handed before destruction is still
    // written, unless a write already failed, before join returns.
    stop_ = true;
  }
  changed_.notify_all();
  thread_.join();
  for (uint8_t* buffer : buffers_) std::free(buffer);
}

bool WriteBehind::Hand(size_t used, std::string& error) {
  std::unique_lock<std::mutex> lock(mutex_);
  // The other buffer is free once its write is done.
  changed_.wait(lock, [&] { return pending_ == nullptr; });
  if (!error_.empty()) {
    error = error_;
    return false;
  }
  // An empty hand keeps the same buffer to fill.
  if (used == 0) return true;
  pending_ = buffers_[filling_];
  pendingSize_ = used;
  filling_ = 1 - filling_;
  lock.unlock();
  changed_.notify_all();
  return true;
}

bool WriteBehind::Drain(std::string& error) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return pending_ == nullptr; });
  if (error_.empty()) return true;
  error = error_;
  return false;
}

void WriteBehind::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return pending_ != nullptr || stop_; });
    if (pending_ == nullptr) return;
    const uint8_t* data = pending_;
    const size_t size = pendingSize_;
    const bool failed = !error_.empty();
    // The write runs unlocked so the caller can keep filling the other buffer.
    lock.unlock();
    std::string error = failed ? std::string() : Write(data, size);
    lock.lock();
    if (!error.empty()) error_ = std::move(error);
    pending_ = nullptr;
    changed_.notify_all();
  }
}

std::string WriteBehind::Write(const uint8_t* data, size_t size) const {
  for (size_t done = 0; done < size;) {
    const ssize_t n = ::write(fd_, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    // A write that moves no bytes is reported as ENOSPC.
    if (n <= 0) return "cannot write the image " + path_ + ": " + std::strerror(n == 0 ? ENOSPC : errno);
    done += static_cast<size_t>(n);
  }
  return "";
}

}  // namespace trevik::iso
