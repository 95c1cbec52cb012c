/*
 * Reads the host folder into a SourceNode tree. Each folder is listed whole into its node's
 * children; then each child folder is opened from its parent's handle and read the same way. The
 * first folder that cannot be listed, or that holds an entry the listing reports as a problem,
 * stops the read with error naming it.
 */
#include "diskfmt/iso/iso_source_tree.h"

#include <cerrno>
#include <cstring>

#include "shared/platform/host_folder.h"

namespace trevik::iso {

namespace {

// The host listing is the FAT copier's: regular files and folders in byte
// order of their names, links followed. Anything else refuses the build.
bool ReadFolder(const HostFolder& host, SourceNode& folder, std::string& error) {
  std::vector<HostEntry> entries;
  std::vector<HostProblem> problems;
  if (!host.List(&entries, &problems)) {
    error = "cannot list the folder " + host.Path() + ": " + std::strerror(errno);
    return false;
  }
  // One problem refuses the whole build; only the first is named.
  if (!problems.empty()) {
    error = "cannot take " + problems.front().Text();
    return false;
  }
  folder.children.reserve(entries.size());
  for (HostEntry& entry : entries) {
    SourceNode node;
    node.name = std::move(entry.name);
    node.isDirectory = entry.isFolder;
    node.size = entry.size;
    node.identity = entry.identity;
    folder.children.push_back(std::move(node));
  }
  // Folders are descended into only once children is complete, so the reference child is never
  // moved by a later push_back.
  for (SourceNode& child : folder.children) {
    if (!child.isDirectory) continue;
    HostFolder childHost;
    if (!childHost.OpenChild(host, child.name)) {
      error = "cannot list the folder " + host.Path() + "/" + child.name + ": " + std::strerror(errno);
      return false;
    }
    if (!ReadFolder(childHost, child, error)) return false;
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
  HostFolder host;
  if (!host.Open(folder)) {
    error = "cannot list the folder " + folder + ": " + std::strerror(errno);
    return false;
  }
  return ReadFolder(host, root, error);
}

}  // namespace trevik::iso
