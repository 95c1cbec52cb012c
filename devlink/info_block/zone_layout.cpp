/*
 * Maps a zone-table geometry to the info-block words that carry its entries. Each slot's offset is
 * its table's base plus two bytes per entry, in row-major order.
 */
#include "devlink/info_block/zone_layout.h"

namespace trevik {

namespace {

constexpr uint16_t kTable1Offset = 192;
constexpr uint16_t kTable2Offset = 272;

ZoneSlot Slot(uint8_t table, unsigned row, unsigned column) {
  uint16_t base = table == 0 ? kTable1Offset : kTable2Offset;
  // Row 1, column 3 of table 0 lies at 192 + 2 × (8 × 1 + 3) = 214.
  return {table, uint8_t(row), uint8_t(column), uint16_t(base + 2 * (kZoneTableColumns * row + column))};
}

}  // namespace

bool ZoneSlots(uint8_t zonesPerChip, uint8_t chipCount, bool halfSizeZones, std::vector<ZoneSlot>* slots) {
  slots->clear();
  const unsigned z = zonesPerChip, c = chipCount;
  if (!halfSizeZones) {
    if (c > kZoneTableRows || z > kZoneTableColumns) return false;
    for (unsigned r = 0; r < c; ++r)
      for (unsigned d = 0; d < z; ++d) slots->push_back(Slot(0, r, d));
    return true;
  }
  const unsigned perRow = z <= 8 ? z : z / 2;
  unsigned m = 0;
  for (unsigned n = 0; n < z * c; ++n) {
    unsigned d = n % perRow;
    // With 16 zones a chip, perRow is 8, so every 8 entries move one row on. With 6 zones a chip,
    // n = 6 gives m = 2 × (6 / 6) = 2, so chip 1 starts at row 2.
    if (n > 0 && d == 0) m = z <= 8 ? 2 * (n / z) : m + 1;
    const bool first = c <= 2 || m < c;
    const unsigned row = first ? m : m % c;
    if (row >= kZoneTableRows || d >= kZoneTableColumns) {
      slots->clear();
      return false;
    }
    slots->push_back(Slot(first ? 0 : 1, row, d));
  }
  return true;
}

}  // namespace trevik
