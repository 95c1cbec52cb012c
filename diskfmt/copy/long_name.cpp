/*
 * Splits a UTF-16 name into long-name entries of 13 units each, pads the last one, and stores them
 * last piece first, with the short name's checksum on every piece.
 */
#include "diskfmt/copy/long_name.h"

#include <cstring>

namespace trevik::fatcopy {

size_t LongNameEntryCount(const std::u16string& name) {
  // Example: a name of 27 units takes 3 pieces.
  return (name.size() + fat::kLongNameCharsPerEntry - 1) / fat::kLongNameCharsPerEntry;
}

std::vector<fat::LongNameEntry> BuildLongNameEntries(const std::u16string& name, uint8_t checksum) {
  const size_t pieces = LongNameEntryCount(name);
  std::vector<fat::LongNameEntry> entries(pieces);
  for (size_t p = 0; p < pieces; ++p) {
    uint16_t units[fat::kLongNameCharsPerEntry];
    for (size_t k = 0; k < fat::kLongNameCharsPerEntry; ++k) {
      size_t at = p * fat::kLongNameCharsPerEntry + k;
      // After the name: one 0x0000, then 0xFFFF in every remaining position.
      units[k] = at < name.size() ? name[at] : at == name.size() ? 0x0000 : 0xFFFF;
    }
    // Piece p goes to index pieces - 1 - p, so the vector runs from the last piece back to the
    // first.
    fat::LongNameEntry& e = entries[pieces - 1 - p];
    std::memset(&e, 0, sizeof e);
    // Order numbers start at 1, and only the highest also carries the last flag.
    e.order = static_cast<uint8_t>(p + 1) | (p + 1 == pieces ? fat::kLongNameLastFlag : 0);
    e.attributes = fat::ATTR_LONG_NAME;
    e.checksum = checksum;
    // The three name fields take units starting at 0, 5 and 11.
    std::memcpy(e.name1, units, sizeof e.name1);
    std::memcpy(e.name2, units + 5, sizeof e.name2);
    std::memcpy(e.name3, units + 11, sizeof e.name3);
  }
  return entries;
}

}  // namespace trevik::fatcopy
