#include "diskfmt/iso/iso_image_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "diskfmt/iso/iso_records.h"
#include "shared/platform/write_target.h"

namespace trevik::iso {

namespace {

constexpr size_t kBufferSize = WriteBehind::kBufferSize;
// Files of this size or more are copied by the kernel.
constexpr uint64_t kKernelCopySize = uint64_t{1} << 20;

std::string Reason(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

std::string Changed(const DataFile& file) { return "file changed while the image was built: " + file.path; }

// One read at the file's position; with `noWait` it reads only what the
// host has cached and fails with EAGAIN where it would wait for the disk.
ssize_t ReadSome(int fd, uint8_t* into, size_t size, bool noWait) {
  iovec piece{into, size};
  for (;;) {
    ssize_t n = ::preadv2(fd, &piece, 1, -1, noWait ? RWF_NOWAIT : 0);
    if (n >= 0 || errno != EINTR) return n;
  }
}

// Clears O_NONBLOCK, for a file system that heeds it on a regular file;
// false when it was not set, so that an EAGAIN then is an error.
bool ClearNonBlocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && (flags & O_NONBLOCK) && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

}  // namespace

ImageOutput::~ImageOutput() = default;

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
  writer_ = std::make_unique<WriteBehind>(temp_.Fd(), temp_.Path());
  copy_ = std::make_unique<KernelCopy>(KernelCopy::WayFor(temp_.Fd()));
  return true;
}

bool ImageOutput::Reserve(uint64_t imageSize, std::string& error) {
  // The file keeps its size: whatever the build writes is all it holds.
  if (::fallocate(temp_.Fd(), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(imageSize)) == 0) return true;
  if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) {
    error = Reason("cannot write the image", temp_.Path());
    return false;
  }
  return true;  // a file system without it allocates as the writes come
}

bool ImageOutput::Flush(std::string& error) {
  if (!writer_->Hand(used_, error)) return false;
  used_ = 0;
  return true;
}

bool ImageOutput::Write(const void* data, size_t size, std::string& error) {
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  while (size > 0) {
    if (used_ == kBufferSize && !Flush(error)) return false;
    size_t n = std::min(size, kBufferSize - used_);
    std::memcpy(writer_->Buffer() + used_, bytes, n);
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
    std::memset(writer_->Buffer() + used_, 0, n);
    used_ += n;
    size -= n;
    position_ += n;
  }
  return true;
}

bool ImageOutput::ReadFile(const DataFile& file, int fd, uint64_t size, FileDataSource& source,
                           std::string& error) {
  bool asked = false;  // whether this file had the files ahead asked for
  while (size > 0) {
    if (used_ == kBufferSize && !Flush(error)) return false;
    const size_t room = static_cast<size_t>(std::min<uint64_t>(size, kBufferSize - used_));
    ssize_t n = ReadSome(fd, writer_->Buffer() + used_, room, !asked && !noWaitRefused_);
    if (n < 0 && !asked && (errno == EAGAIN || errno == EOPNOTSUPP)) {
      noWaitRefused_ = noWaitRefused_ || errno == EOPNOTSUPP;
      source.AskAhead();
      asked = true;
      continue;
    }
    if (n < 0 && errno == EAGAIN && ClearNonBlocking(fd)) continue;
    if (n < 0) {
      error = Reason("cannot read", file.path);
      return false;
    }
    if (n == 0) {
      error = Changed(file);
      return false;
    }
    used_ += static_cast<size_t>(n);
    position_ += static_cast<uint64_t>(n);
    size -= static_cast<uint64_t>(n);
  }
  return true;
}

bool ImageOutput::CopyFile(const DataFile& file, int fd, FileDataSource& source, std::string& error) {
  if (!Flush(error) || !writer_->Drain(error)) return false;
  uint64_t copied = 0;
  const KernelCopy::Outcome outcome = copy_->Copy(fd, temp_.Fd(), file.size, &copied);
  position_ += copied;
  switch (outcome) {
    case KernelCopy::Outcome::kCopied: return true;
    case KernelCopy::Outcome::kEnded: error = Changed(file); return false;
    case KernelCopy::Outcome::kFailed:
      error = Reason("cannot copy " + file.path + " into the image", temp_.Path());
      return false;
    case KernelCopy::Outcome::kRefused: break;
  }
  return ReadFile(file, fd, file.size - copied, source, error);
}

bool ImageOutput::AppendFiles(const std::vector<DataFile>& files, std::string& error) {
  FileDataSource source(files);
  const DataFile* file = nullptr;
  int fd = -1;
  while (source.Next(&file, &fd, error)) {
    const bool copied = file->size >= kKernelCopySize ? CopyFile(*file, fd, source, error)
                                                      : ReadFile(*file, fd, file->size, source, error);
    if (!copied || !WriteZeros((kSectorSize - file->size % kSectorSize) % kSectorSize, error)) return false;
  }
  return error.empty();
}

bool ImageOutput::Commit(std::string& error) {
  if (!Flush(error) || !writer_->Drain(error)) return false;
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
