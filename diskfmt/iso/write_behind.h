#pragma once
// Full buffers written to a file on a thread of its own, in the order they
// are handed over, while the caller fills the next one: of two buffers one
// is filled while the other is written, so the caller waits only when it
// has filled its buffer before the other one's write is done.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace trevik::iso {

class WriteBehind {
 public:
  static constexpr size_t kBufferSize = size_t{8} << 20;

  // Writes to `fd` from its position on; `path` names it in messages.
  WriteBehind(int fd, std::string path);
  ~WriteBehind();  // lets the write in progress end
  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;

  // The buffer to fill, kBufferSize bytes.
  uint8_t* Buffer() const { return buffers_[filling_]; }
  // Hands the first `used` bytes of Buffer() over to be written; Buffer()
  // is then the other one. False, with the reason, once a write failed.
  bool Hand(size_t used, std::string& error);
  // Waits until all that was handed over is written; false, with the
  // reason, when a write failed.
  bool Drain(std::string& error);

 private:
  void Run();
  std::string Write(const uint8_t* data, size_t size) const;

  const int fd_;
  const std::string path_;
  uint8_t* buffers_[2] = {};
  int filling_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
  const uint8_t* pending_ = nullptr;  // handed over, not yet written
  size_t pendingSize_ = 0;
  bool stop_ = false;
  std::string error_;  // of the first write that failed
  std::thread thread_;
};

}  // namespace trevik::iso
