#include "params/precheck/folder_size.h"

#include <filesystem>
#include <optional>

#include "params/file/param_path.h"

namespace trevik {
namespace {

namespace fs = std::filesystem;

std::optional<uint64_t> SumFolder(const std::string& folder, const FolderLister& list) {
  std::vector<FolderEntry> entries;
  if (!list(folder, entries)) return std::nullopt;
  uint64_t total = 0;
  for (const FolderEntry& entry : entries) {
    if (entry.kind == FolderEntry::Kind::kFile) {
      total += entry.size;
    } else if (entry.kind == FolderEntry::Kind::kFolder) {
      std::optional<uint64_t> sub = SumFolder(folder + "/" + entry.name, list);
      if (!sub) return std::nullopt;
      total += *sub;
    }
  }
  return total;
}

}  // namespace

bool ListFolder(const std::string& folder, std::vector<FolderEntry>& entries) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return false;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    FolderEntry entry;
    entry.name = it->path().filename().string();
    fs::file_status status = it->symlink_status(ec);
    if (ec) return false;
    if (fs::is_regular_file(status)) {
      entry.kind = FolderEntry::Kind::kFile;
      entry.size = it->file_size(ec);
      if (ec) return false;
    } else if (fs::is_directory(status)) {
      entry.kind = FolderEntry::Kind::kFolder;
    }
    entries.push_back(std::move(entry));
  }
  return !ec;
}

int GetFolderSize(const std::string& folder, uint64_t& total) {
  return GetFolderSize(folder, total, ListFolder);
}

int GetFolderSize(const std::string& folder, uint64_t& total, const FolderLister& list) {
  std::string path = ResolveParamPath(folder);
  if (path.empty()) return 0;
  std::optional<uint64_t> sum = SumFolder(path, list);
  if (!sum) return 0;
  total = *sum;
  return 1;
}

}  // namespace trevik
