#pragma once
// The image file being written: a temporary file beside the target, filled
// through large buffers written behind the caller with every write checked,
// and put in the target's place only when complete. Large files go from their source to
// the image in the kernel, without passing through the buffer, where the
// file systems allow it.
// Until then an older image stays untouched; an output that is not
// committed is removed, and the temporaries of builds killed mid-way go at
// the next build of that image.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "diskfmt/iso/file_data_source.h"
#include "diskfmt/iso/kernel_copy.h"
#include "diskfmt/iso/write_behind.h"
#include "shared/platform/temporary_file.h"

namespace trevik::iso {

class ImageOutput {
 public:
  ImageOutput() = default;
  ~ImageOutput();
  ImageOutput(const ImageOutput&) = delete;
  ImageOutput& operator=(const ImageOutput&) = delete;

  bool Open(const std::string& imagePath, std::string& error);
  // Asks the file system for the room of the whole image at once, so that
  // its blocks are allocated in a few pieces rather than write by write;
  // false when the disk has not that room.
  bool Reserve(uint64_t imageSize, std::string& error);
  bool Write(const void* data, size_t size, std::string& error);
  bool WriteZeros(uint64_t size, std::string& error);
  // Appends the files in turn, each zero-padded to whole sectors; every
  // file must still be the one the walk saw, of its planned size.
  bool AppendFiles(const std::vector<DataFile>& files, std::string& error);
  uint64_t Position() const { return position_; }
  bool Commit(std::string& error);

 private:
  // Hands the buffer's bytes over to be written.
  bool Flush(std::string& error);
  // The next `size` bytes of `file` into the buffer; a read that would wait
  // for the disk has `source` ask for the files ahead first.
  bool ReadFile(const DataFile& file, int fd, uint64_t size, FileDataSource& source, std::string& error);
  // The whole file copied by the kernel, read into the buffer where the
  // kernel cannot copy it.
  bool CopyFile(const DataFile& file, int fd, FileDataSource& source, std::string& error);

  std::string imagePath_;  // the file the image replaces (a link followed)
  TemporaryFile temp_;
  std::unique_ptr<WriteBehind> writer_;
  size_t used_ = 0;
  uint64_t position_ = 0;
  std::unique_ptr<KernelCopy> copy_;
  bool noWaitRefused_ = false;  // the source's file system cannot read only what is cached
};

}  // namespace trevik::iso
