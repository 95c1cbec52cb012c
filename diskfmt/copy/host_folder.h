#pragma once
// The host side of a copy: folders listed in a stable order, files read in
// large pieces. Symbolic links and special files are left out.
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace trevik::fatcopy {

struct HostEntry {
  std::string name;  // as the host stores it (UTF-8 expected)
  bool isFolder = false;
  bool readOnly = false;
  uint64_t size = 0;
  time_t created = 0;  // birth time where the host keeps one, else last change of data
};

// An open host folder; entries are opened relative to it, so path length
// does not limit the depth of a tree.
class HostFolder {
 public:
  HostFolder() = default;
  ~HostFolder();
  HostFolder(const HostFolder&) = delete;
  HostFolder& operator=(const HostFolder&) = delete;

  bool Open(const std::string& path);
  bool OpenChild(const HostFolder& parent, const std::string& name);
  bool IsOpen() const { return fd_ >= 0; }

  // Regular files and folders, sorted by the bytes of their names. False
  // when the folder cannot be read to its end.
  bool List(std::vector<HostEntry>* entries) const;
  // Looks up one entry by name (list mode); false when there is no such
  // regular file or folder.
  bool Find(const std::string& name, HostEntry* entry) const;

  int Fd() const { return fd_; }

 private:
  int fd_ = -1;
};

// A host file open for reading.
class HostFile {
 public:
  HostFile() = default;
  ~HostFile();
  HostFile(const HostFile&) = delete;
  HostFile& operator=(const HostFile&) = delete;

  bool Open(const HostFolder& folder, const std::string& name);
  // Reads up to `size` bytes; returns the count, 0 at the end, -1 on error.
  long long Read(void* buffer, size_t size);

 private:
  int fd_ = -1;
};

}  // namespace trevik::fatcopy
