#include "diskfmt/iso/iso_source_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace trevik::iso {

namespace {

std::string Reason(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

bool ReadFolder(const std::string& path, SourceNode& folder, std::string& error) {
  DIR* listing = ::opendir(path.c_str());
  if (!listing) {
    error = Reason("cannot list the folder", path);
    return false;
  }
  int folderFd = ::dirfd(listing);
  bool ok = true;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(listing);
    if (!entry) {
      if (errno != 0) {
        error = Reason("cannot list the folder", path);
        ok = false;
      }
      break;
    }
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    if (entry->d_type == DT_LNK) continue;
    struct stat st {};
    if (::fstatat(folderFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      error = Reason("cannot examine", path + "/" + entry->d_name);
      ok = false;
      break;
    }
    if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) continue;
    SourceNode node;
    node.name = entry->d_name;
    node.isDirectory = S_ISDIR(st.st_mode);
    node.size = node.isDirectory ? 0 : static_cast<uint64_t>(st.st_size);
    folder.children.push_back(std::move(node));
  }
  ::closedir(listing);
  if (!ok) return false;
  std::sort(folder.children.begin(), folder.children.end(),
            [](const SourceNode& a, const SourceNode& b) { return a.name < b.name; });
  for (SourceNode& child : folder.children)
    if (child.isDirectory && !ReadFolder(path + "/" + child.name, child, error)) return false;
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
  return ReadFolder(folder, root, error);
}

}  // namespace trevik::iso
