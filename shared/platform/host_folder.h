#pragma once
// The host side of a prepared source folder, as the FAT copier, the CD-image
// builder and the folder-size check all see it: folders listed in a stable
// order, symbolic links followed to the regular file or folder they name,
// files read in large pieces. Anything else in a folder (a link that leads
// nowhere or back into the folders that hold it, a device, pipe or socket,
// or a link to one) is named as a problem, never passed over in silence.
#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "shared/platform/input_file.h"

namespace trevik {

struct HostEntry {
  std::string name;  // as the host stores it (UTF-8 expected)
  bool isFolder = false;
  bool readOnly = false;
  uint64_t size = 0;
  time_t created = 0;     // birth time where the host keeps one, else last change of data
  FileIdentity identity;  // of what the entry names, links followed
};

// An entry of a folder that no copy can take, with its whole path.
struct HostProblem {
  std::string path;
  std::string reason;
  std::string Text() const { return path + ": " + reason; }
};

// An open host folder; entries are opened relative to it, so path length
// does not limit the depth of a tree. It remembers the folders above it in
// the walk that opened it, so a link back into them is seen as a loop.
class HostFolder {
 public:
  HostFolder() = default;
  ~HostFolder();
  HostFolder(const HostFolder&) = delete;
  HostFolder& operator=(const HostFolder&) = delete;

  bool Open(const std::string& path);
  // Opens the folder `name` of `parent` (following a link); false, with
  // errno ELOOP, when it is `parent` itself or a folder above it.
  bool OpenChild(const HostFolder& parent, const std::string& name);
  bool IsOpen() const { return fd_ >= 0; }
  const std::string& Path() const { return path_; }

  // Regular files and folders, links followed, sorted by the bytes of their
  // names; every other entry goes to `problems`. False, with errno set, when
  // the folder cannot be read to its end.
  bool List(std::vector<HostEntry>* entries, std::vector<HostProblem>* problems) const;
  // Looks up one entry by name (list mode); false when it is no regular
  // file or folder, with the reason in `problem` where there is an entry.
  bool Find(const std::string& name, HostEntry* entry, HostProblem* problem) const;

  int Fd() const { return fd_; }

 private:
  using Identity = std::pair<dev_t, ino_t>;
  // Fills `entry` from the entry `name`, links followed; false with the
  // reason in `problem` for anything but a regular file or folder.
  bool Examine(const std::string& name, bool isLink, HostEntry* entry, HostProblem* problem) const;

  int fd_ = -1;
  std::string path_;
  std::vector<Identity> chain_;  // this folder and the folders above it in the walk
};

// A host file open for reading; opening refuses anything but a regular file.
class HostFile {
 public:
  HostFile() = default;
  ~HostFile();
  HostFile(const HostFile&) = delete;
  HostFile& operator=(const HostFile&) = delete;

  // Opens the file `entry` that `folder` has just listed: the listing's look
  // stands for the one Open takes, and what opens must be the very file the
  // listing saw (else false, errno EINVAL).
  bool OpenListed(const HostFolder& folder, const HostEntry& entry);
  // Opens the file at `path` without blocking on it; false, with errno set
  // (EINVAL for anything but a regular file), when it cannot be read.
  bool Open(const std::string& path);
  // Reads up to `size` bytes; returns the count, 0 at the end, -1 on error.
  long long Read(void* buffer, size_t size);
  int Fd() const { return fd_; }

 private:
  int fd_ = -1;
};

}  // namespace trevik
