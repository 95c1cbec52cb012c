#pragma once
// Where each entry of a disk's zone tables lives: which of the record's two
// tables, which row and column, and the big-endian word of the info block
// that carries it. Identification reads the tables through this layout and
// the info-block writers write them through it, so both always agree.
#include <cstdint>
#include <vector>

namespace trevik {

struct ZoneSlot {
  uint8_t table;   // 0: zoneTable and block bytes 192-255; 1: zoneTable2 and bytes 272-335
  uint8_t row;     // < kZoneTableRows
  uint8_t column;  // < kZoneTableColumns
  uint16_t offset; // byte offset of the entry's big-endian word in the info block
};

inline constexpr int kZoneTableRows = 4;
inline constexpr int kZoneTableColumns = 8;

// The slots of `zonesPerChip` x `chipCount` entries, in the order the entries
// are read. Without half-size zones, chip r and zone d fill row r, column d.
// With half-size zones (flash flag bit 6) the entries run in one sequence:
// up to 8 zones a chip, each chip starts two rows further on; above 8, each
// run of zonesPerChip / 2 entries takes the next row; rows from the chip
// count on go to the second table (row modulo the chip count) once there are
// more than two chips. False (and no slots) when the geometry reaches beyond
// the tables.
bool ZoneSlots(uint8_t zonesPerChip, uint8_t chipCount, bool halfSizeZones, std::vector<ZoneSlot>* slots);

}  // namespace trevik
