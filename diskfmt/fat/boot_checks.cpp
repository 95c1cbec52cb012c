/*
 * Tests raw sector bytes against the partition-entry and boot-sector rules, copying each struct
 * out with memcpy so the bytes need no alignment.
 */
#include "diskfmt/fat/boot_checks.h"

#include <cstring>

#include "diskfmt/fat/fat_layout.h"

namespace trevik::fat {

std::optional<PartitionEntryView> CountingPartitionEntry(const uint8_t* baseSector) {
  fat::PartitionEntry e;
  // Only the first of the four entries is examined.
  std::memcpy(&e, baseSector + offsetof(MasterBootRecord, partitions), sizeof e);
  const bool flagOk = e.bootFlag == 0 || e.bootFlag == 0x80;
  const bool startOk = e.startLba == 32 || e.startLba == 63;
  bool typeOk = false;
  for (uint8_t t : {0x01, 0x04, 0x05, 0x06, 0x0B, 0x0C, 0x0E}) typeOk = typeOk || e.type == t;
  if (!flagOk || !startOk || !typeOk) return std::nullopt;
  return PartitionEntryView{e.startLba, e.sectorCount};
}

uint32_t BootSectorTotalSectors(const uint8_t* s) {
  CommonBpb b;
  std::memcpy(&b, s, sizeof b);
  // For example, a 16-bit field of 0 and a 32-bit field of 1000000 give 1000000; a nonzero 16-bit
  // field wins.
  return b.totalSectors16 ? b.totalSectors16 : b.totalSectors32;
}

bool IsFatBootSector(const uint8_t* s, bool requireZeroTotal16) {
  if (s[510] != 0x55 || s[511] != 0xAA || (s[0] != 0xEB && s[0] != 0xE9)) return false;
  Fat32BootSector b;
  std::memcpy(&b, s, sizeof b);
  // A nonzero root-entry count picks the FAT12/FAT16 checks. The FAT32 fields copied into b are
  // judged only otherwise.
  if (b.bpb.rootEntries != 0) {
    const uint8_t drive = s[offsetof(Fat16BootSector, ext)];
    const uint8_t signature =
        s[offsetof(Fat16BootSector, ext) + offsetof(ExtendedBootRecord, bootSignature)];
    return (drive == 0 || drive == 0x80) && signature == kExtendedBootSignature &&
           BootSectorTotalSectors(s) != 0;
  }
  // Zeros of the same size as `reserved`, for the comparison below.
  static constexpr uint8_t kZero[sizeof b.reserved] = {};
  const char* type = b.ext.fileSystemType;
  return b.fsInfoSector != 0 && b.backupBootSector == 6 &&
         std::memcmp(b.reserved, kZero, sizeof kZero) == 0 && std::memcmp(type, "FAT32", 5) == 0 &&
         (!requireZeroTotal16 || b.bpb.totalSectors16 == 0);
}

}  // namespace trevik::fat
