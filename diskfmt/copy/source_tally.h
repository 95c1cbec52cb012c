#pragma once
// What copying a host folder into a FAT volume will take, counted entry by
// entry as the copier takes them: the directory slots of every folder (long
// names included) and the clusters of files, folders and grown directories.
#include <cstdint>
#include <string>

#include "diskfmt/copy/folder_slots.h"

namespace trevik::fatcopy {

struct SourceTally {
  uint64_t clusters = 0;        // clusters the copy takes
  std::string fullFolder;       // the first folder that overflows its directory, if any
  uint32_t fullFolderLimit = 0;  // the entries that folder holds
};

// Counts `folderPath` copied into a volume whose root stands as `root`, in
// clusters of `bytesPerCluster` bytes holding `slotsPerCluster` entries.
// Entries the copier leaves out (and the pre-check refuses) are not counted.
SourceTally TallySource(const std::string& folderPath, FolderSlots root, uint32_t bytesPerCluster,
                        uint32_t slotsPerCluster);

}  // namespace trevik::fatcopy
