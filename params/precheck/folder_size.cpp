/*
 * Measures a source folder tree by listing it through HostFolder, gathering every problem rather
 * than stopping at the first. SumFolder recurses into each sub-folder, opened relative to its
 * parent. GetFolderSize turns the collected problems into its 0 or 1 result and newline-joined
 * text.
 */
#include "params/precheck/folder_size.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "params/file/param_path.h"
#include "shared/platform/fat_names.h"
#include "shared/platform/host_folder.h"

namespace trevik {
namespace {

// Sums the folder and everything below it; the walk goes on past a problem
// so that every one is named.
uint64_t SumFolder(const HostFolder& folder, FolderUse use, std::vector<std::string>& problems) {
  std::vector<HostEntry> entries;
  std::vector<HostProblem> found;
  if (!folder.List(&entries, &found)) {
    problems.push_back(folder.Path() + ": cannot be listed: " + std::strerror(errno));
    return 0;
  }
  for (const HostProblem& p : found) problems.push_back(p.Text());
  // Only the FAT use adds the FatRefusals for this folder's entries.
  if (use == FolderUse::kFatVolume)
    for (const FatRefusal& r : FatRefusals(folder.Path(), entries)) problems.push_back(r.problem.Text());
  uint64_t total = 0;
  for (const HostEntry& entry : entries) {
    if (!entry.isFolder) {
      total += entry.size;
      continue;
    }
    HostFolder sub;
    if (!sub.OpenChild(folder, entry.name)) {
      // A sub-folder that cannot be opened is named and skipped; its siblings are still summed.
      problems.push_back(folder.Path() + "/" + entry.name + ": cannot be listed: " + std::strerror(errno));
      continue;
    }
    total += SumFolder(sub, use, problems);
  }
  return total;
}

}  // namespace

int GetFolderSize(const std::string& folder, uint64_t& total, std::string* problem, FolderUse use) {
  std::vector<std::string> problems;
  std::string path = ResolveParamPath(folder);
  HostFolder root;
  uint64_t sum = 0;
  if (path.empty())
    problems.push_back("no source folder given");
  else if (!root.Open(path))
    problems.push_back(path + ": cannot be listed as a folder: " + std::strerror(errno));
  else
    sum = SumFolder(root, use, problems);
  // The sum is handed out only when nothing went wrong, even if every problem lay deep in
  // sub-folders.
  if (problems.empty()) {
    total = sum;
    return 1;
  }
  if (problem) {
    problem->clear();
    for (const std::string& p : problems) *problem += (problem->empty() ? "" : "\n") + p;
  }
  return 0;
}

}  // namespace trevik
