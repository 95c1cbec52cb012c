#include "diskfmt/iso/iso_source_tree.h"

#include <cerrno>
#include <cstring>

#include "diskfmt/copy/host_folder.h"

namespace trevik::iso {

namespace {

// The host listing is the FAT copier's: regular files and folders in byte
// order of their names, symbolic links and special files left out.
bool ReadFolder(const fatcopy::HostFolder& host, const std::string& path, SourceNode& folder, std::string& error) {
  std::vector<fatcopy::HostEntry> entries;
  if (!host.List(&entries)) {
    error = "cannot list the folder " + path + ": " + std::strerror(errno);
    return false;
  }
  folder.children.reserve(entries.size());
  for (fatcopy::HostEntry& entry : entries) {
    SourceNode node;
    node.name = std::move(entry.name);
    node.isDirectory = entry.isFolder;
    node.size = entry.size;
    folder.children.push_back(std::move(node));
  }
  for (SourceNode& child : folder.children) {
    if (!child.isDirectory) continue;
    std::string childPath = path + "/" + child.name;
    fatcopy::HostFolder childHost;
    if (!childHost.OpenChild(host, child.name)) {
      error = "cannot list the folder " + childPath + ": " + std::strerror(errno);
      return false;
    }
    if (!ReadFolder(childHost, childPath, child, error)) return false;
  }
  return true;
}

}  // namespace

bool ReadSourceTree(const std::string& folder, SourceNode& root, std::string& error) {
  root = SourceNode{};
  root.isDirectory = true;
  if (folder.empty()) {
    error = "no source folder given";
    return false;
  }
  fatcopy::HostFolder host;
  if (!host.Open(folder)) {
    error = "cannot list the folder " + folder + ": " + std::strerror(errno);
    return false;
  }
  return ReadFolder(host, folder, root, error);
}

}  // namespace trevik::iso
