#include "diskfmt/iso/iso_image_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "devlink/alloc_buffer.h"
#include "shared/platform/host_folder.h"

namespace trevik::iso {

namespace {

constexpr size_t kBufferSize = size_t{8} << 20;

std::string Reason(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

}  // namespace

ImageOutput::~ImageOutput() {
  if (fd_ >= 0) ::close(fd_);
  if (!tempPath_.empty()) ::unlink(tempPath_.c_str());
  std::free(buffer_);
}

bool ImageOutput::Open(const std::string& imagePath, std::string& error) {
  imagePath_ = imagePath;
  std::string pattern = imagePath + ".XXXXXX";
  fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd_ < 0) {
    error = Reason("Problem opening the file", imagePath);
    return false;
  }
  tempPath_ = pattern;
  mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd_, 0666 & ~mask);
  buffer_ = static_cast<unsigned char*>(AllocBuffer(kBufferSize));
  return true;
}

bool ImageOutput::Flush(std::string& error) {
  size_t done = 0;
  while (done < used_) {
    ssize_t n = ::write(fd_, buffer_ + done, used_ - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      error = Reason("cannot write the image", tempPath_);
      return false;
    }
    done += static_cast<size_t>(n);
  }
  used_ = 0;
  return true;
}

bool ImageOutput::Write(const void* data, size_t size, std::string& error) {
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  while (size > 0) {
    if (used_ == kBufferSize && !Flush(error)) return false;
    size_t n = std::min(size, kBufferSize - used_);
    std::memcpy(buffer_ + used_, bytes, n);
    used_ += n;
    bytes += n;
    size -= n;
    position_ += n;
  }
  return true;
}

bool ImageOutput::WriteZeros(uint64_t size, std::string& error) {
  while (size > 0) {
    if (used_ == kBufferSize && !Flush(error)) return false;
    size_t n = static_cast<size_t>(std::min<uint64_t>(size, kBufferSize - used_));
    std::memset(buffer_ + used_, 0, n);
    used_ += n;
    size -= n;
    position_ += n;
  }
  return true;
}

bool ImageOutput::AppendFile(const std::string& path, uint64_t size, std::string& error) {
  HostFile file;
  if (!file.Open(path)) {
    error = Reason("cannot open", path);
    return false;
  }
  int in = file.Fd();
  struct stat st {};
  bool ok = ::fstat(in, &st) == 0 && static_cast<uint64_t>(st.st_size) == size;
  if (!ok) error = "file changed while the image was built: " + path;
  uint64_t left = size;
  if (ok && size >= kBufferSize) ok = CopyInKernel(in, left, error);
  while (ok && left > 0) {
    if (used_ == kBufferSize && !(ok = Flush(error))) break;
    size_t want = static_cast<size_t>(std::min<uint64_t>(left, kBufferSize - used_));
    ssize_t n = ::read(in, buffer_ + used_, want);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? Reason("cannot read", path) : "file changed while the image was built: " + path;
      ok = false;
      break;
    }
    used_ += static_cast<size_t>(n);
    position_ += static_cast<uint64_t>(n);
    left -= static_cast<uint64_t>(n);
  }
  return ok;
}

// A large file goes from its page cache to the image's without passing
// through the buffer. Where the kernel cannot copy between the two files,
// `left` stays as it is and the caller reads the file itself.
bool ImageOutput::CopyInKernel(int in, uint64_t& left, std::string& error) {
  if (!Flush(error)) return false;
  while (left > 0) {
    ssize_t n = ::copy_file_range(in, nullptr, fd_, nullptr, static_cast<size_t>(std::min<uint64_t>(left, 1u << 30)), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n < 0 && errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP && errno != EBADF) {
        error = Reason("cannot write the image", tempPath_);
        return false;
      }
      return true;  // the read loop takes over, and finds a file that shrank
    }
    left -= static_cast<uint64_t>(n);
    position_ += static_cast<uint64_t>(n);
  }
  return true;
}

bool ImageOutput::Commit(std::string& error) {
  if (!Flush(error)) return false;
  int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) {
    error = Reason("cannot write the image", tempPath_);
    return false;
  }
  if (::rename(tempPath_.c_str(), imagePath_.c_str()) != 0) {
    error = Reason("cannot put the image in place at", imagePath_);
    return false;
  }
  tempPath_.clear();
  return true;
}

}  // namespace trevik::iso
