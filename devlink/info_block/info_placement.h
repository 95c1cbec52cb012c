#pragma once
// Where a disk keeps its two info-block copies and their page-4 pages. Every
// reader and writer of the info block takes its page addresses from here.
#include <cstdint>

namespace trevik {

struct DeviceRecord;

inline constexpr int kInfoCopies = 2;
// DeviceRecord::infoCopy when no copy is valid.
inline constexpr uint8_t kNoInfoCopy = 0xFF;

// Page address of info-block copy `copy` (0 or 1): copy 0 at page 0, copy 1
// at the start of block 1, which on QD427 disks with two half-blocks per
// block (flash flag bit 7) is the second half-block, blockStride / 2.
uint32_t InfoCopyPage(const DeviceRecord& record, int copy);

// Page address of the page-4 page of copy `copy`.
uint32_t Page4CopyPage(const DeviceRecord& record, int copy);

}  // namespace trevik
