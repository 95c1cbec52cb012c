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
#include "shared/platform/write_target.h"

namespace trevik::iso {

namespace {

constexpr size_t kBufferSize = size_t{8} << 20;

std::string Reason(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

}  // namespace

ImageOutput::~ImageOutput() { std::free(buffer_); }

bool ImageOutput::Open(const std::string& imagePath, std::string& error) {
  const WriteTarget target = ResolveWriteTarget(imagePath);
  if (const std::string refusal = WholeFileRefusal(target); !refusal.empty()) {
    error = "Problem opening the file " + imagePath + ": " + refusal;
    return false;
  }
  imagePath_ = target.file;
  if (!temp_.Create(imagePath_)) {
    error = Reason("Problem opening the file", imagePath);
    return false;
  }
  mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(temp_.Fd(), 0666 & ~mask);
  buffer_ = static_cast<unsigned char*>(AllocBuffer(kBufferSize));
  return true;
}

bool ImageOutput::WriteAll(const uint8_t* data, size_t size, std::string& error) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::write(temp_.Fd(), data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      error = Reason("cannot write the image", temp_.Path());
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

bool ImageOutput::Flush(std::string& error) {
  if (!WriteAll(buffer_, used_, error)) return false;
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

bool ImageOutput::AppendFiles(std::vector<DataFile> files, std::string& error) {
  if (!Flush(error)) return false;
  FileDataReader reader(std::move(files));
  const uint8_t* data = nullptr;
  size_t size = 0;
  while (reader.Next(&data, &size, error)) {
    if (!WriteAll(data, size, error)) return false;
    position_ += size;
  }
  return error.empty();
}

bool ImageOutput::Commit(std::string& error) {
  if (!Flush(error)) return false;
  if (!temp_.Close()) {
    error = Reason("cannot write the image", temp_.Path());
    return false;
  }
  // An older image is exchanged with the new one and then removed: a plain
  // rename over it would make the file system write the new image out to
  // the disk before the rename returns, which costs about as long as the
  // whole build. Anything but a file at that path is left alone.
  switch (temp_.TakePlaceOf(imagePath_)) {
    case TemporaryFile::Placement::kFailed:
      error = Reason("cannot put the image in place at", imagePath_);
      return false;
    case TemporaryFile::Placement::kExchanged: temp_.Remove(); break;
    case TemporaryFile::Placement::kNew:
    case TemporaryFile::Placement::kReplaced: break;
  }
  return true;
}

}  // namespace trevik::iso
