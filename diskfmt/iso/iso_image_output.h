#pragma once
// The image file being written: a temporary file beside the target, filled
// through one large buffer with every write checked, and renamed over the
// target only when complete. Until then an older image stays untouched; an
// output that is not committed is removed.
#include <cstddef>
#include <cstdint>
#include <string>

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
  // Appends the `size` bytes of the regular file at `path` (links followed),
  // which must still have that size.
  bool AppendFile(const std::string& path, uint64_t size, std::string& error);
  uint64_t Position() const { return position_; }
  bool Commit(std::string& error);

 private:
  bool Flush(std::string& error);
  bool CopyInKernel(int in, uint64_t& left, std::string& error);

  std::string imagePath_;
  std::string tempPath_;
  int fd_ = -1;
  unsigned char* buffer_ = nullptr;
  size_t used_ = 0;
  uint64_t position_ = 0;
};

}  // namespace trevik::iso
