#pragma once
// Long (VFAT) names: host names are UTF-8, names on the volume UTF-16.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "diskfmt/fat/fat_layout.h"

namespace trevik::fatcopy {

// Most UTF-16 units of a long name.
inline constexpr size_t kMaxLongNameUnits = 255;

// Decodes UTF-8 into UTF-16; false for bytes that are not valid UTF-8
// (overlong forms, surrogates, values above U+10FFFF, cut sequences).
bool Utf8ToUtf16(std::string_view utf8, std::u16string* utf16);

// A name that may stand on the volume: 1 to 255 units, no control
// characters and none of \ / : * ? " < > |.
bool IsLegalLongName(const std::u16string& name);

// The name folded for comparison without regard to case (ASCII, Latin-1,
// Latin Extended-A, Greek and Cyrillic letters).
std::u16string FoldCase(const std::u16string& name);

// The long-name pieces of `name` for a short name with checksum
// `checksum`, in the order they stand in the directory (the last piece, with
// kLongNameLastFlag, first).
std::vector<fat::LongNameEntry> BuildLongNameEntries(const std::u16string& name, uint8_t checksum);

}  // namespace trevik::fatcopy
