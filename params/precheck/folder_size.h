#pragma once
#include <cstdint>
#include <string>

namespace trevik {

// What a folder's contents are measured for.
enum class FolderUse {
  kAny,        // every regular file and folder counts
  kFatVolume,  // the FAT copier's source: also refused is what a FAT volume cannot hold as it is
};

// The total size of the files below `folder` (a path as stored in a
// parameter file, resolved by ResolveParamPath), sub-folders included,
// counted exactly as the FAT copier and the CD-image builder take them:
// symbolic links are followed to the files and folders they name. Returns 1
// with `total` set only when the folder and every folder below it were
// listed completely and hold nothing the copy could not take; otherwise 0,
// `total` untouched (a partial size never passes for a whole one) and, when
// `problem` is given, every entry that failed, one line each with its path:
// a folder that cannot be listed, a symbolic link that leads nowhere or
// round in a loop, a device, pipe or socket, or a link to one, and for
// kFatVolume the names and files of FatRefusals. An empty folder gives 1
// and 0.
int GetFolderSize(const std::string& folder, uint64_t& total, std::string* problem = nullptr,
                  FolderUse use = FolderUse::kAny);

}  // namespace trevik
