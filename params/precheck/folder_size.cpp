#include "params/precheck/folder_size.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "params/file/param_path.h"
#include "shared/platform/host_folder.h"

namespace trevik {
namespace {

std::optional<uint64_t> SumFolder(const HostFolder& folder, std::string& problem) {
  std::vector<HostEntry> entries;
  std::vector<HostProblem> problems;
  if (!folder.List(&entries, &problems)) {
    problem = folder.Path() + ": cannot be listed: " + std::strerror(errno);
    return std::nullopt;
  }
  if (!problems.empty()) {
    problem = problems.front().Text();
    return std::nullopt;
  }
  uint64_t total = 0;
  for (const HostEntry& entry : entries) {
    if (!entry.isFolder) {
      total += entry.size;
      continue;
    }
    HostFolder sub;
    if (!sub.OpenChild(folder, entry.name)) {
      problem = folder.Path() + "/" + entry.name + ": cannot be listed: " + std::strerror(errno);
      return std::nullopt;
    }
    std::optional<uint64_t> subTotal = SumFolder(sub, problem);
    if (!subTotal) return std::nullopt;
    total += *subTotal;
  }
  return total;
}

}  // namespace

int GetFolderSize(const std::string& folder, uint64_t& total, std::string* problem) {
  std::string reason;
  std::string path = ResolveParamPath(folder);
  HostFolder root;
  std::optional<uint64_t> sum;
  if (path.empty())
    reason = "no source folder given";
  else if (!root.Open(path))
    reason = path + ": cannot be listed as a folder: " + std::strerror(errno);
  else
    sum = SumFolder(root, reason);
  if (!sum) {
    if (problem) *problem = reason;
    return 0;
  }
  total = *sum;
  return 1;
}

}  // namespace trevik
