/*
 * Adds up, depth first, the clusters a copy of a host folder tree would take and notes the first
 * folder whose directory overflows. Count charges the slots of each planned entry to its parent's
 * FolderSlots, then adds a file's clusters or a subfolder's first cluster and recurses into it.
 * The first overflow ends the walk with the clusters counted so far.
 */
#include "diskfmt/copy/source_tally.h"

#include <vector>

#include "shared/platform/host_folder.h"

namespace trevik::fatcopy {
namespace {

class Tally {
 public:
  Tally(uint32_t bytesPerCluster, uint32_t slotsPerCluster)
      : bytesPerCluster_(bytesPerCluster), slotsPerCluster_(slotsPerCluster) {}

  // Counts the entries of `host` into `folder`, folders recursively; false
  // once a directory overflows.
  bool Count(const HostFolder& host, FolderSlots& folder) {
    std::vector<HostEntry> entries;
    std::vector<HostProblem> problems;
    if (!host.List(&entries, &problems)) return true;  // the readability check names it
    size_t refused = 0;
    for (const PlannedEntry& entry : PlanFolder(entries, &refused)) {
      const uint32_t slots = EntrySlots(entry);
      // The false return passes up through every recursive Count, so nothing after the overflowing
      // entry is counted.
      if (!folder.Fits(slots)) {
        result.fullFolder = host.Path();
        result.fullFolderLimit = folder.Limit();
        return false;
      }
      result.clusters += folder.ClustersNeeded(slots);
      folder.Add(slots);
      if (!entry.host->isFolder) {
        result.clusters += FileClusters(entry.host->size, bytesPerCluster_);
        continue;
      }
      // A folder takes its first cluster and starts with "." and "..".
      result.clusters += 1;
      FolderSlots child = FolderSlots::InClusters(slotsPerCluster_, 2);
      HostFolder sub;
      if (sub.OpenChild(host, entry.host->name) && !Count(sub, child)) return false;
    }
    return true;
  }

  SourceTally result;

 private:
  uint32_t bytesPerCluster_;
  uint32_t slotsPerCluster_;
};

}  // namespace

// `root` is taken by value, so the caller's copy is untouched. A source that cannot be opened
// gives an all-zero tally.
SourceTally TallySource(const std::string& folderPath, FolderSlots root, uint32_t bytesPerCluster,
                        uint32_t slotsPerCluster) {
  Tally tally(bytesPerCluster, slotsPerCluster);
  HostFolder source;
  if (source.Open(folderPath)) tally.Count(source, root);
  return tally.result;
}

}  // namespace trevik::fatcopy
