#include "diskfmt/sector_device.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace trevik {

ImageFileSectorDevice::ImageFileSectorDevice(const std::string& path) {
  fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd_ < 0) error_ = errno;
  struct stat st {};
  if (fd_ >= 0 && ::fstat(fd_, &st) == 0) sectors_ = static_cast<uint64_t>(st.st_size) / 512;
}

ImageFileSectorDevice::~ImageFileSectorDevice() {
  if (fd_ >= 0) ::close(fd_);
}

bool ImageFileSectorDevice::Read(uint64_t lba, uint32_t count, void* buffer) {
  if (fd_ < 0 || lba + count > sectors_) return false;
  size_t total = size_t{count} * 512;
  auto* out = static_cast<char*>(buffer);
  for (size_t done = 0; done < total;) {
    ssize_t n = ::pread(fd_, out + done, total - done, static_cast<off_t>(lba * 512 + done));
    if (n <= 0) {
      error_ = n < 0 ? errno : EIO;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

bool ImageFileSectorDevice::Write(uint64_t lba, uint32_t count, const void* buffer) {
  if (fd_ < 0 || lba + count > sectors_) return false;
  size_t total = size_t{count} * 512;
  const auto* in = static_cast<const char*>(buffer);
  for (size_t done = 0; done < total;) {
    ssize_t n = ::pwrite(fd_, in + done, total - done, static_cast<off_t>(lba * 512 + done));
    if (n <= 0) {
      error_ = n < 0 ? errno : ENOSPC;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace trevik
