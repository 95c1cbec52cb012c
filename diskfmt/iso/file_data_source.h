#pragma once
// The files whose data fill an image, handed out in extent order, each
// opened a few ahead of its turn and found to be the very file the walk of
// the source tree saw, of the size it was planned with. The walk's look at
// a file is its only one: the open itself refuses what stands there since.
// Should a read find a file not yet in the host's cache, the files opened
// ahead are asked of the disk at once, so their reads are queued together
// instead of waiting for each other.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "shared/platform/input_file.h"

namespace trevik::iso {

struct DataFile {
  std::string path;
  uint64_t size = 0;      // as planned; a file that no longer has it fails the build
  FileIdentity identity;  // the file the walk saw at `path`
};

class FileDataSource {
 public:
  explicit FileDataSource(const std::vector<DataFile>& files) : files_(files) {}
  ~FileDataSource();
  FileDataSource(const FileDataSource&) = delete;
  FileDataSource& operator=(const FileDataSource&) = delete;

  // The next file and its descriptor (-1 for an empty file, which is not
  // opened), valid until the next call; false at the end (`error` empty) or
  // when the file cannot be taken (`error` names it and says why).
  bool Next(const DataFile** file, int* fd, std::string& error);
  // Asks the disk for the files opened ahead that were not asked for yet.
  void AskAhead();

 private:
  struct OpenedFile {
    int fd = -1;
    std::string error;  // why it was not opened
  };
  OpenedFile Open(const DataFile& file) const;

  const std::vector<DataFile>& files_;
  std::deque<OpenedFile> ahead_;  // files_[next_] on, opened
  size_t next_ = 0;               // the file Next hands out next
  size_t asked_ = 0;              // files before this one were asked of the disk
  int current_ = -1;              // the descriptor handed out last
};

}  // namespace trevik::iso
