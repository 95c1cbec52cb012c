#pragma once
// Long (VFAT) name entries; the rules for the names themselves are in
// shared/platform/fat_names.h.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "diskfmt/fat/fat_layout.h"
#include "shared/platform/fat_names.h"

namespace trevik::fatcopy {

// The long-name pieces a name takes: 13 UTF-16 units each.
size_t LongNameEntryCount(const std::u16string& name);

// The long-name pieces of `name` for a short name with checksum
// `checksum`, in the order they stand in the directory (the last piece, with
// kLongNameLastFlag, first).
std::vector<fat::LongNameEntry> BuildLongNameEntries(const std::u16string& name, uint8_t checksum);

}  // namespace trevik::fatcopy
