#pragma once
#include <cstdint>

namespace trevik {

struct DeviceRecord;

// How an erase step of a production flow treats the disk in front of it;
// chosen from the chip code's family and the flash type.
enum class ErasePass : uint8_t {
  kNone,
  kInitHost,   // erase every block, mark those that fail
  kEraseHost,  // spare test, erase, spare check of every block from startBlock
  kHalfBlock,  // the erase-step test on both halves of every block from block 1
  kRange,      // the controller erases 64 blocks per command (multi-plane flash)
};

// Where the erase-step test reads its first spare area (r1) and where it
// marks and checks again (m).
enum class PageRule : uint8_t { kFirstPage, kMarkPage };

struct ErasePlan {
  uint8_t phase = 0;  // 0: the phase is left as it is
  ErasePass pass = ErasePass::kNone;
  uint32_t startBlock = 0;
  PageRule firstSpareRead = PageRule::kMarkPage;
  PageRule markAt = PageRule::kMarkPage;
  bool registerReset = false;  // clear register 0x8A74 after a host pass (flashFlags bit 6)
  bool blankCheck = false;     // require blocks 0 and 1 not both written (QD421 InitErase)
};

// The plans of the InitErase step (phase 240) and of the Erase step
// (phase 244) for the family branch of the disk's chip code.
ErasePlan PlanInitErase(const DeviceRecord& record);
ErasePlan PlanErase(const DeviceRecord& record);

}  // namespace trevik
