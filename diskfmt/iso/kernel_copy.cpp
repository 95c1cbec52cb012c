#include "diskfmt/iso/kernel_copy.h"

#include <fcntl.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>

namespace trevik::iso {

namespace {

// File systems whose copy_file_range shares the blocks or copies on the
// server, by the magic number statfs gives.
constexpr uint32_t kCopyingFileSystems[] = {
    0x9123683E,  // btrfs
    0x58465342,  // XFS
    0xCA451A4E,  // bcachefs
    0x7461636F,  // OCFS2
    0x6969,      // NFS
    0xFE534D42,  // SMB2
    0xFF534D42,  // CIFS
    0x00C36400,  // Ceph
};

// The most one copy_file_range call is asked for, well below what it may move.
constexpr uint64_t kCopyStep = uint64_t{1} << 30;
// The pipe's size asked for: what an unprivileged process may have.
constexpr int kPipeSize = 1 << 20;

// What copy_file_range or splice answer when they cannot copy between these
// two files (other file systems, a kernel or file system without them), not
// that the data cannot be read or written.
bool Refusal(int error) {
  return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == EBADF ||
         error == ETXTBSY;
}

}  // namespace

KernelCopy::Way KernelCopy::WayFor(int target) {
  struct statfs fs {};
  if (::fstatfs(target, &fs) != 0) return Way::kSplice;
  const auto type = static_cast<uint32_t>(fs.f_type);
  return std::find(std::begin(kCopyingFileSystems), std::end(kCopyingFileSystems), type) !=
                 std::end(kCopyingFileSystems)
             ? Way::kCopyFileRange
             : Way::kSplice;
}

KernelCopy::~KernelCopy() {
  for (int fd : pipe_)
    if (fd >= 0) ::close(fd);
}

KernelCopy::Outcome KernelCopy::Copy(int in, int out, uint64_t size, uint64_t* copied) {
  *copied = 0;
  if (way_ == Way::kCopyFileRange) {
    const Outcome outcome = CopyFileRange(in, out, size, copied);
    if (outcome != Outcome::kRefused) return outcome;
  }
  uint64_t spliced = 0;
  const Outcome outcome = Splice(in, out, size - *copied, &spliced);
  *copied += spliced;
  return outcome;
}

KernelCopy::Outcome KernelCopy::CopyFileRange(int in, int out, uint64_t size, uint64_t* copied) {
  while (*copied < size) {
    const ssize_t n =
        ::copy_file_range(in, nullptr, out, nullptr, static_cast<size_t>(std::min(size - *copied, kCopyStep)), 0);
    if (n > 0) {
      *copied += static_cast<uint64_t>(n);
    } else if (n == 0) {
      return Outcome::kEnded;
    } else if (errno != EINTR) {
      return Refusal(errno) ? Outcome::kRefused : Outcome::kFailed;
    }
  }
  return Outcome::kCopied;
}

bool KernelCopy::OpenPipe() {
  if (pipe_[0] >= 0) return true;
  if (::pipe2(pipe_, O_CLOEXEC) != 0) return false;
  const int size = ::fcntl(pipe_[1], F_SETPIPE_SZ, kPipeSize);
  pipeSize_ = static_cast<uint64_t>(size > 0 ? size : ::fcntl(pipe_[1], F_GETPIPE_SZ));
  return true;
}

KernelCopy::Outcome KernelCopy::Splice(int in, int out, uint64_t size, uint64_t* copied) {
  if (!OpenPipe()) return Outcome::kRefused;
  while (*copied < size) {
    const ssize_t n =
        ::splice(in, nullptr, pipe_[1], nullptr, static_cast<size_t>(std::min(size - *copied, pipeSize_)), 0);
    if (n == 0) return Outcome::kEnded;
    if (n < 0) {
      if (errno == EINTR) continue;
      return Refusal(errno) ? Outcome::kRefused : Outcome::kFailed;  // the pipe is empty
    }
    // Whatever went into the pipe goes on to `out`; failing that, the
    // copy fails, since `in` has moved past it.
    for (ssize_t left = n; left > 0;) {
      const ssize_t m = ::splice(pipe_[0], nullptr, out, nullptr, static_cast<size_t>(left), 0);
      if (m < 0 && errno == EINTR) continue;
      if (m <= 0) {
        if (m == 0 || Refusal(errno)) errno = EIO;
        return Outcome::kFailed;
      }
      left -= m;
      *copied += static_cast<uint64_t>(m);
    }
  }
  return Outcome::kCopied;
}

}  // namespace trevik::iso
