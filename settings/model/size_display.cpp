/*
 * Formats byte counts for the partition pages' size displays, taking them from a folder tree's
 * total or a file's size. When the size cannot be had, the result is empty text.
 */
#include "settings/model/size_display.h"

#include <cstdio>
#include <filesystem>

#include "params/file/param_path.h"
#include "params/precheck/folder_size.h"

namespace trevik::settings {

std::string SizeDisplayText(uint64_t bytes) {
  char text[64];
  // Worked example: 3145728 bytes gives "3145728 Bytes\n (  3.00 MB)", with MB being bytes /
  // 1048576, printed six wide with two decimals.
  std::snprintf(text, sizeof text, "%llu Bytes\n (%6.2f MB)", static_cast<unsigned long long>(bytes),
                static_cast<double>(bytes) / 1048576.0);
  return text;
}

std::string FolderTotalText(const std::string& folder) {
  uint64_t total = 0;
  if (folder.empty() || !GetFolderSize(folder, total)) return {};
  return SizeDisplayText(total);
}

std::string FileSizeText(const std::string& path) {
  if (path.empty()) return {};
  std::error_code ec;
  const auto resolved = ResolveParamPath(path);
  // The error_code overloads make a missing or unreadable path yield empty text instead of
  // throwing; the path is resolved first.
  if (!std::filesystem::is_regular_file(resolved, ec)) return {};
  const uint64_t size = std::filesystem::file_size(resolved, ec);
  return ec ? std::string() : SizeDisplayText(size);
}

}  // namespace trevik::settings
