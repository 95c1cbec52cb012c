#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace trevik {

struct FolderEntry {
  enum class Kind { kFile, kFolder, kOther };
  std::string name;
  Kind kind = Kind::kOther;
  uint64_t size = 0;  // bytes of a file
};

// Lists one folder (without "." and ".."); false when it cannot be listed
// completely. Symbolic links, devices, pipes and sockets are kOther.
using FolderLister = std::function<bool(const std::string& folder, std::vector<FolderEntry>& entries)>;
bool ListFolder(const std::string& folder, std::vector<FolderEntry>& entries);

// The total size of the files below `folder` (a path as stored in a
// parameter file, resolved by ResolveParamPath), sub-folders included.
// Returns 1 with `total` set only when the folder and every folder below it
// were listed completely; otherwise 0 and `total` is untouched, so a partial
// size never passes for a whole one. Symbolic links and special files are
// neither followed nor counted. An empty folder gives 1 and 0.
int GetFolderSize(const std::string& folder, uint64_t& total);
int GetFolderSize(const std::string& folder, uint64_t& total, const FolderLister& list);

}  // namespace trevik
