#pragma once
// The file allocation table of one volume, held in memory for a copy: entries
// of 12, 16 or 32 bits, a next-free cursor and a count of free clusters.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "diskfmt/copy/fat_volume.h"

namespace trevik::fatcopy {

class FatTable {
 public:
  // `bytes` is the start of the first FAT as read from the volume: at least
  // the entries of clusters 0 .. clusterLimit - 1.
  FatTable(FatType type, uint32_t clusterLimit, std::vector<uint8_t> bytes);

  uint32_t Get(uint32_t cluster) const;
  void Set(uint32_t cluster, uint32_t value);
  uint32_t EndOfChain() const;
  bool IsEndOfChain(uint32_t value) const;

  // Takes the first free cluster, marks it end of chain at once (so nothing
  // else can take it) and links `previous` to it when previous is not 0.
  // Returns 0 when no cluster is free.
  uint32_t Take(uint32_t previous);

  uint32_t FreeCount() const { return free_; }
  // The lowest cluster that may be free: every cluster below it is in use.
  uint32_t NextFree() const { return cursor_; }

  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  // The bytes [DirtyBegin, DirtyEnd) hold every change since construction;
  // DirtyBegin >= DirtyEnd when nothing changed.
  size_t DirtyBegin() const { return dirtyBegin_; }
  size_t DirtyEnd() const { return dirtyEnd_; }

 private:
  FatType type_;
  uint32_t limit_;
  std::vector<uint8_t> bytes_;
  uint32_t cursor_ = 2;
  uint32_t free_ = 0;
  size_t dirtyBegin_ = SIZE_MAX;
  size_t dirtyEnd_ = 0;
};

}  // namespace trevik::fatcopy
