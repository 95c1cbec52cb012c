#pragma once
#include <cstddef>
#include <cstdint>

namespace trevik {

// The request one command hands to the device-control library. The first
// fields follow the system's pass-through request: on a 32-bit build the
// block is 80 bytes with DataBuffer at 20 and the CDB at 28; DataBuffer is a
// native pointer, so on a 64-bit build it moves to 24 (natural alignment)
// and the whole block grows to 88 bytes. The library and the console are
// built together, so both always agree.
struct ScsiCommandBlock {
  uint16_t Length;
  uint8_t ScsiStatus;
  uint8_t PathId;
  uint8_t TargetId;
  uint8_t Lun;
  uint8_t CdbLength;
  uint8_t SenseInfoLength;
  uint8_t DataIn;
  uint8_t alignment[3];
  uint32_t DataTransferLength;
  uint32_t TimeOutValue;
  void* DataBuffer;
  uint32_t SenseInfoOffset;
  uint8_t Cdb[16];
  uint8_t filler[4];
  uint8_t senseArea[32];
};

static_assert(offsetof(ScsiCommandBlock, CdbLength) == 6);
static_assert(offsetof(ScsiCommandBlock, DataIn) == 8);
static_assert(offsetof(ScsiCommandBlock, DataTransferLength) == 12);
static_assert(offsetof(ScsiCommandBlock, TimeOutValue) == 16);
static_assert(offsetof(ScsiCommandBlock, DataBuffer) == (sizeof(void*) == 4 ? 20 : 24));
static_assert(offsetof(ScsiCommandBlock, Cdb) == (sizeof(void*) == 4 ? 28 : 36));
static_assert(sizeof(ScsiCommandBlock) == (sizeof(void*) == 4 ? 80 : 88));

}  // namespace trevik
