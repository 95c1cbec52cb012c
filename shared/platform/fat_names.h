#pragma once
// What names and files a FAT volume holds as they are: host names are UTF-8,
// names on the volume UTF-16, compared without regard to case. The FAT
// copier leaves out what these rules refuse; the Start pre-check refuses a
// source that holds any of it, before a disk is erased.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shared/platform/host_folder.h"

namespace trevik {

// Most UTF-16 units of a long name.
inline constexpr size_t kMaxLongNameUnits = 255;
// The largest file a FAT directory entry's 32-bit size holds.
inline constexpr uint64_t kMaxFatFileSize = 0xFFFFFFFFull;

// Decodes UTF-8 into UTF-16; false for bytes that are not valid UTF-8
// (overlong forms, surrogates, values above U+10FFFF, cut sequences).
bool Utf8ToUtf16(std::string_view utf8, std::u16string* utf16);

// A name that may stand on the volume: 1 to 255 units, no control
// characters and none of \ / : * ? " < > |.
bool IsLegalLongName(const std::u16string& name);

// The name folded for comparison without regard to case, by the simple case
// mappings of the Unicode character data (every script, full-width forms
// and circled letters included).
std::u16string FoldCase(const std::u16string& name);

// An entry of one folder that a FAT volume cannot hold as it is.
struct FatRefusal {
  size_t index;         // in the entries given
  HostProblem problem;  // its path and why
};

// The entries of the folder `folderPath`, in their order, that a FAT volume
// cannot hold: a name that is not valid UTF-8 or no legal long name, a file
// of 4 GiB or more, and a name equal to an earlier one without regard to
// case (the later one is refused, naming both).
std::vector<FatRefusal> FatRefusals(const std::string& folderPath, const std::vector<HostEntry>& entries);

}  // namespace trevik
