/*
 * Sets the file system's immutable flag on a path for the lifetime of an ImmutableFile, through
 * the get-flags and set-flags ioctls. The destructor clears the flag only if the constructor
 * managed to set it. A failure leaves ok() false and puts the system's error in why().
 */
#include "tests/support/immutable_file.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace trevik::test {

namespace {

// Sets or clears the flag; 0, or the system's error.
int SetImmutable(const std::string& path, bool on) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno;
  int flags = 0;
  int error = 0;
  if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
    error = errno;
  } else {
    // Only the immutable bit changes, and every other flag read back is written as it was.
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    if (::ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0) error = errno;
  }
  ::close(fd);
  return error;
}

}  // namespace

ImmutableFile::ImmutableFile(std::string path) : path_(std::move(path)) {
  const int error = SetImmutable(path_, true);
  set_ = error == 0;
  if (!set_)
    why_ = "this machine cannot make " + path_ + " immutable (" + std::strerror(error) +
           "): it takes root and a file system that keeps the flag (ext4, xfs, btrfs, tmpfs)";
}

ImmutableFile::~ImmutableFile() {
  if (set_) SetImmutable(path_, false);
}

}  // namespace trevik::test
