#pragma once
// The image file being written: a temporary file beside the target, filled
// through one large buffer (the file data from a reader of their own) with
// every write checked, and put in the target's place only when complete.
// Until then an older image stays untouched; an output that is not
// committed is removed, and the temporaries of builds killed mid-way go at
// the next build of that image.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "diskfmt/iso/file_data_reader.h"
#include "shared/platform/temporary_file.h"

namespace trevik::iso {

class ImageOutput {
 public:
  ImageOutput() = default;
  ~ImageOutput();
  ImageOutput(const ImageOutput&) = delete;
  ImageOutput& operator=(const ImageOutput&) = delete;

  bool Open(const std::string& imagePath, std::string& error);
  bool Write(const void* data, size_t size, std::string& error);
  bool WriteZeros(uint64_t size, std::string& error);
  // Appends the files in turn, each zero-padded to whole sectors; every
  // file must still be a regular file (links followed) of its planned size.
  bool AppendFiles(std::vector<DataFile> files, std::string& error);
  uint64_t Position() const { return position_; }
  bool Commit(std::string& error);

 private:
  bool Flush(std::string& error);
  bool WriteAll(const uint8_t* data, size_t size, std::string& error);

  std::string imagePath_;  // the file the image replaces (a link followed)
  TemporaryFile temp_;
  unsigned char* buffer_ = nullptr;
  size_t used_ = 0;
  uint64_t position_ = 0;
};

}  // namespace trevik::iso
