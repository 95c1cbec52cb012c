#pragma once
// The size displays of the partition pages: "<bytes> Bytes" and the size in
// MB on a second line.
#include <cstdint>
#include <string>

namespace trevik::settings {

std::string SizeDisplayText(uint64_t bytes);
// The total of a folder tree; empty for an empty path or a folder that
// cannot be listed whole.
std::string FolderTotalText(const std::string& folder);
// The size of a file; empty for an empty path or no such file.
std::string FileSizeText(const std::string& path);

}  // namespace trevik::settings
