/*
 * Serves tests a RAM-backed SectorDevice of fixed 512-byte sectors. It stores only the sectors
 * that were written, in a map, so untouched ones read as zeros. Each Read and Write bumps a public
 * counter first. The test-set command numbers failRead, failWrite and corruptRead are compared
 * with that counter, so a test picks which command misbehaves. afterWrite lets a test act between
 * commands.
 */
#pragma once
// A sparse in-memory disk for the writer and check tests, with hooks that
// fail or corrupt a chosen command.
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <vector>

#include "diskfmt/sector_device.h"

namespace trevik::test {

class MemoryDevice final : public SectorDevice {
 public:
  explicit MemoryDevice(uint64_t sectors) : sectors_(sectors) {}

  uint32_t SectorSize() const override { return 512; }
  uint64_t SectorCount() const override { return sectors_; }

  bool Read(uint64_t lba, uint32_t count, void* buffer) override {
    ++reads;
    // A range past the end, or the read whose number equals failRead, fails before the buffer is
    // filled, yet the counter still includes it.
    if (lba + count > sectors_ || reads == failRead) return false;
    auto* out = static_cast<uint8_t*>(buffer);
    for (uint32_t i = 0; i < count; ++i) {
      auto it = data_.find(lba + i);
      if (it == data_.end())
        std::memset(out + i * 512, 0, 512);
      else
        std::memcpy(out + i * 512, it->second.data(), 512);
    }
    // Only the first byte of the buffer is flipped, after the whole copy, so a read-back
    // comparison of the first sector sees the change.
    if (reads == corruptRead) out[0] ^= 0xFF;
    return true;
  }

  bool Write(uint64_t lba, uint32_t count, const void* buffer) override {
    ++writes;
    // The hook runs before the range and failWrite checks, so it sees every command, including one
    // that then fails.
    if (afterWrite) afterWrite(writes);
    if (lba + count > sectors_ || writes == failWrite) return false;
    const auto* in = static_cast<const uint8_t*>(buffer);
    for (uint32_t i = 0; i < count; ++i)
      data_[lba + i].assign(in + i * 512, in + (i + 1) * 512);
    writtenSectors += count;
    return true;
  }

  // The stored sector, zeros when never written.
  std::vector<uint8_t> Sector(uint64_t lba) const {
    auto it = data_.find(lba);
    return it == data_.end() ? std::vector<uint8_t>(512, 0) : it->second;
  }
  void Put(uint64_t lba, const std::vector<uint8_t>& bytes) { data_[lba] = bytes; }

  uint32_t reads = 0, writes = 0;
  uint64_t writtenSectors = 0;
  uint32_t failRead = 0, failWrite = 0, corruptRead = 0;  // 1-based command numbers, 0 = none
  std::function<void(uint32_t)> afterWrite;

 private:
  uint64_t sectors_;
  std::map<uint64_t, std::vector<uint8_t>> data_;
};

}  // namespace trevik::test
