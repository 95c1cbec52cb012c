/*
 * Reads the first partition entry at byte 446 of sector 0. It returns the sector count only when
 * the boot flag, the start sector, the type and, if given, the disk size all fit.
 */
#include "devlink/identify/partition_capacity.h"

#include "devlink/commands/byte_order.h"

namespace trevik {

namespace {
constexpr int kFirstEntry = 446;
}  // namespace

std::optional<uint32_t> FirstPartitionSectors(const uint8_t* sector0, std::optional<uint64_t> diskSectors) {
  const uint8_t* entry = sector0 + kFirstEntry;
  uint8_t bootFlag = entry[0];
  uint8_t type = entry[4];
  uint32_t start = LoadLE32(entry + 8);
  uint32_t sectors = LoadLE32(entry + 12);
  if (bootFlag != 0 && bootFlag != 0x80) return std::nullopt;
  if (start != 32 && start != 63) return std::nullopt;
  // The 64-bit sum cannot wrap, so a huge count is still caught.
  if (diskSectors && uint64_t{start} + sectors > *diskSectors) return std::nullopt;
  switch (type) {
    case 0x01: case 0x04: case 0x05: case 0x06: case 0x0B: case 0x0C: case 0x0E: return sectors;
    default: return std::nullopt;
  }
}

}  // namespace trevik
