#pragma once
// The host folder to be imaged, read once before anything is planned.
#include <cstdint>
#include <string>
#include <vector>

namespace trevik::iso {

struct SourceNode {
  std::string name;  // host name, UTF-8 bytes; empty for the source folder itself
  bool isDirectory = false;
  uint64_t size = 0;                  // files only
  std::vector<SourceNode> children;   // directories only, in byte order of their names
};

// Reads the tree below `folder`: regular files and folders; symbolic links
// and special files are left out and never followed. False, with `error`
// naming the place, when a folder cannot be listed or an entry examined.
bool ReadSourceTree(const std::string& folder, SourceNode& root, std::string& error);

}  // namespace trevik::iso
