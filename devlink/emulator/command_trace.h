#pragma once
// The commands one port received, oldest first, up to a limit (older
// entries are dropped). Storage grows with use, never per command.
#include <cstddef>
#include <vector>

#include "devlink/emulator/emulator_control.h"

namespace trevik::emu {

class CommandTrace {
 public:
  explicit CommandTrace(size_t limit) : limit_(limit) {}

  void Add(const DevLnkEmuTraceEntry& entry) {
    if (!limit_) return;
    if (entries_.size() < limit_) {
      entries_.push_back(entry);
      return;
    }
    entries_[head_] = entry;
    head_ = (head_ + 1) % limit_;
  }
  size_t Count() const { return entries_.size(); }
  const DevLnkEmuTraceEntry& At(size_t index) const { return entries_[(head_ + index) % entries_.size()]; }
  void Clear() {
    entries_.clear();
    head_ = 0;
  }

 private:
  size_t limit_;
  size_t head_ = 0;
  std::vector<DevLnkEmuTraceEntry> entries_;
};

}  // namespace trevik::emu
