#pragma once
// How the copy and check steps recognise a formatted volume: the partition
// entry at a volume's base and the FAT boot sector it points to.
#include <cstdint>
#include <optional>

namespace trevik::fat {

// Entry 1 of the sector at a volume's base counts when its boot flag is 0 or
// 0x80, its start LBA is 32 or 63 and its type is 0x01, 0x04, 0x05, 0x06,
// 0x0B, 0x0C or 0x0E. Then the boot sector lies at base + start LBA.
struct PartitionEntryView {
  uint32_t startLba = 0;
  uint32_t sectorCount = 0;
};
std::optional<PartitionEntryView> CountingPartitionEntry(const uint8_t* baseSector);

// The boot-sector rule: signature 0x55 0xAA and a jump at 0; FAT12/FAT16
// (nonzero root entries): drive 0 or 0x80, extended signature 0x29 and a
// nonzero total; FAT32: nonzero FSInfo sector, backup boot sector 6, bytes
// 52-63 zero and "FAT32" at 82, and, when requireZeroTotal16 (the copy
// steps), a 16-bit total of 0.
bool IsFatBootSector(const uint8_t* bootSector, bool requireZeroTotal16);

// Total sectors of a boot sector (the 16-bit field, or the 32-bit one when that is 0).
uint32_t BootSectorTotalSectors(const uint8_t* bootSector);

}  // namespace trevik::fat
