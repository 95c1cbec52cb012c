#pragma once
// The host folder to be imaged, read once before anything is planned.
#include <cstdint>
#include <string>
#include <vector>

#include "shared/platform/input_file.h"

namespace trevik::iso {

struct SourceNode {
  std::string name;  // host name, UTF-8 bytes; empty for the source folder itself
  bool isDirectory = false;
  uint64_t size = 0;                  // files only
  FileIdentity identity;              // files only: the file the walk saw
  std::vector<SourceNode> children;   // directories only, in byte order of their names
};

// Reads the tree below `folder`: regular files and folders, symbolic links
// followed to them. False, with `error` naming the place, when a folder
// cannot be listed or holds anything else (a link that leads nowhere or
// round in a loop, a device, pipe or socket, or a link to one).
bool ReadSourceTree(const std::string& folder, SourceNode& root, std::string& error);

}  // namespace trevik::iso
