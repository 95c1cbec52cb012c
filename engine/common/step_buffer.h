#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "devlink/alloc_buffer.h"

namespace trevik {

// Sector and page work moves at most this many bytes per command.
inline constexpr size_t kChunkBytes = 65536;

// A working buffer of a step, taken from AllocBuffer, filled with `fill` and
// freed on every way out of the step.
class StepBuffer {
 public:
  explicit StepBuffer(size_t size = kChunkBytes, uint8_t fill = 0)
      : size_(size), data_(static_cast<uint8_t*>(AllocBuffer(size))) {
    Fill(fill);
  }
  ~StepBuffer() { std::free(data_); }
  StepBuffer(const StepBuffer&) = delete;
  StepBuffer& operator=(const StepBuffer&) = delete;

  uint8_t* data() { return data_; }
  const uint8_t* data() const { return data_; }
  uint8_t& operator[](size_t i) { return data_[i]; }
  size_t size() const { return size_; }
  void Fill(uint8_t value) { std::memset(data_, value, size_); }

 private:
  size_t size_;
  uint8_t* data_;
};

}  // namespace trevik
