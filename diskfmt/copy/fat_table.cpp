/*
 * Keeps a volume's FAT in memory. The constructor counts free entries and puts the cursor on the
 * first free cluster. Get and Set decode and encode 12-, 16- and 28-bit entries. Take hands out
 * clusters in ascending order and widens the changed byte span that WriteFats writes back.
 */
#include "diskfmt/copy/fat_table.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "diskfmt/fat/fat_layout.h"

namespace trevik::fatcopy {

FatTable::FatTable(FatType type, uint32_t clusterLimit, std::vector<uint8_t> bytes)
    : type_(type), limit_(clusterLimit), bytes_(std::move(bytes)) {
  // A volume may have millions of clusters: FAT16 and FAT32 entries are
  // counted without Get's choice of width for each.
  const auto countFree = [this](auto entry, uint32_t mask) {
    for (uint32_t c = 2; c < limit_; ++c) {
      decltype(entry) v;
      // Entry c sits at byte c × 2 or c × 4, and the width comes from the type of the dummy
      // argument.
      std::memcpy(&v, &bytes_[size_t{c} * sizeof v], sizeof v);
      free_ += (v & mask) == 0;
    }
  };
  switch (type_) {
    case FatType::Fat12:
      for (uint32_t c = 2; c < limit_; ++c) free_ += Get(c) == 0;
      break;
    case FatType::Fat16: countFree(uint16_t{}, 0xFFFF); break;
    case FatType::Fat32: countFree(uint32_t{}, fat::kFat32EntryMask); break;
  }
  while (cursor_ < limit_ && Get(cursor_) != 0) ++cursor_;
}

uint32_t FatTable::Get(uint32_t cluster) const {
  switch (type_) {
    case FatType::Fat12: {
      // FAT12 packs two entries into three bytes: cluster 5 starts at byte 7, and since 5 is odd
      // its value is the high twelve bits of bytes 7 and 8.
      size_t at = cluster + cluster / 2;
      uint32_t pair = bytes_[at] | (uint32_t{bytes_[at + 1]} << 8);
      return cluster & 1 ? pair >> 4 : pair & 0x0FFF;
    }
    case FatType::Fat16: {
      uint16_t v;
      std::memcpy(&v, &bytes_[size_t{cluster} * 2], 2);
      return v;
    }
    case FatType::Fat32: {
      uint32_t v;
      std::memcpy(&v, &bytes_[size_t{cluster} * 4], 4);
      return v & fat::kFat32EntryMask;
    }
  }
  return 0;
}

void FatTable::Set(uint32_t cluster, uint32_t value) {
  size_t at = type_ == FatType::Fat12 ? cluster + cluster / 2 : size_t{cluster} * (type_ == FatType::Fat16 ? 2 : 4);
  dirtyBegin_ = std::min(dirtyBegin_, at);
  // The span always grows by four bytes, which covers the second byte a FAT12 entry touches;
  // WriteFats clamps the end to the table's size.
  dirtyEnd_ = std::max(dirtyEnd_, at + 4);
  switch (type_) {
    case FatType::Fat12: {
      size_t at = cluster + cluster / 2;
      if (cluster & 1) {
        bytes_[at] = static_cast<uint8_t>((bytes_[at] & 0x0F) | (value << 4));
        bytes_[at + 1] = static_cast<uint8_t>(value >> 4);
      } else {
        bytes_[at] = static_cast<uint8_t>(value);
        bytes_[at + 1] = static_cast<uint8_t>((bytes_[at + 1] & 0xF0) | ((value >> 8) & 0x0F));
      }
      break;
    }
    case FatType::Fat16: {
      auto v = static_cast<uint16_t>(value);
      std::memcpy(&bytes_[size_t{cluster} * 2], &v, 2);
      break;
    }
    case FatType::Fat32: {
      // The top four bits of a FAT32 entry are reserved and kept.
      uint32_t old;
      std::memcpy(&old, &bytes_[size_t{cluster} * 4], 4);
      uint32_t v = (old & ~fat::kFat32EntryMask) | (value & fat::kFat32EntryMask);
      std::memcpy(&bytes_[size_t{cluster} * 4], &v, 4);
      break;
    }
  }
}

uint32_t FatTable::EndOfChain() const {
  switch (type_) {
    case FatType::Fat12: return fat::kFat12EndOfChain;
    case FatType::Fat16: return fat::kFat16EndOfChain;
    case FatType::Fat32: return fat::kFat32EndOfChain;
  }
  return 0;
}

bool FatTable::IsEndOfChain(uint32_t value) const {
  switch (type_) {
    case FatType::Fat12: return value >= 0x0FF8;
    case FatType::Fat16: return value >= 0xFFF8;
    case FatType::Fat32: return value >= 0x0FFFFFF8;
  }
  return true;
}

uint32_t FatTable::Take(uint32_t previous) {
  while (cursor_ < limit_ && Get(cursor_) != 0) ++cursor_;
  // 0 means no free cluster is left; Reserve checks FreeCount before clusters are taken.
  if (cursor_ >= limit_) return 0;
  uint32_t cluster = cursor_++;
  Set(cluster, EndOfChain());
  // The new cluster is marked end-of-chain before the previous cluster links to it, so the chain
  // stays terminated after each step.
  if (previous != 0) Set(previous, cluster);
  --free_;
  return cluster;
}

}  // namespace trevik::fatcopy
