#include "shared/platform/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

namespace trevik {
namespace {

InputFileStatus Refused(InputFileFault fault, std::string reason) { return {fault, std::move(reason)}; }

// The target a broken link names, or nullopt when `name` is no link.
std::optional<std::string> BrokenLinkTarget(int atFd, const std::string& name) {
  char target[4096];
  const ssize_t n = ::readlinkat(atFd, name.c_str(), target, sizeof target);
  if (n < 0) return std::nullopt;
  return std::string(target, static_cast<size_t>(n));
}

InputFileStatus OpenFailure(int atFd, const std::string& name, int error) {
  switch (error) {
    case ENOENT:
      if (const std::optional<std::string> target = BrokenLinkTarget(atFd, name))
        return Refused(InputFileFault::kBrokenLink, "a symbolic link to " + *target + ", which does not exist");
      return Refused(InputFileFault::kMissing, "no such file");
    case ENOTDIR: return Refused(InputFileFault::kMissing, "no such file");
    case ELOOP: return Refused(InputFileFault::kUnreadable, "a loop of symbolic links");
    default: return Refused(InputFileFault::kUnreadable, std::string("cannot be opened: ") + std::strerror(error));
  }
}

InputFileStatus NotAFile(mode_t mode) {
  return Refused(InputFileFault::kNotAFile,
                 std::string(S_ISDIR(mode) ? "a folder" : SpecialEntryKind(mode)) + ", not a file");
}

// What the descriptor `fd` has open; when that cannot be told, `fd` is
// closed, with the reason in `status` and errno.
bool ExamineOpened(int fd, struct stat& opened, InputFileStatus& status) {
  if (::fstat(fd, &opened) == 0) return true;
  const int error = errno;
  status = Refused(InputFileFault::kUnreadable, std::string("cannot be examined: ") + std::strerror(error));
  ::close(fd);
  errno = error;
  return false;
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

const char* SpecialEntryKind(mode_t mode) {
  if (S_ISFIFO(mode)) return "a pipe";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "neither a file nor a folder";
}

int OpenRegularFile(int atFd, const std::string& name, int flags, InputFileStatus& status) {
  // A file replaced between the look and the open (an editor's or this
  // program's own rewrite, which renames a new file into place) is looked
  // at again; what keeps changing is refused.
  constexpr int kLooks = 3;
  for (int look = 0; look < kLooks; ++look) {
    // Looked at before it is opened: a device, a pipe or a socket is never
    // opened at all, since some devices act when they are.
    struct stat looked {};
    const bool exists = ::fstatat(atFd, name.c_str(), &looked, 0) == 0;
    const int lookError = errno;
    if (!exists && !(lookError == ENOENT && (flags & O_CREAT))) {
      status = OpenFailure(atFd, name, lookError);
      errno = lookError;
      return -1;
    }
    if (exists && !S_ISREG(looked.st_mode)) {
      status = NotAFile(looked.st_mode);
      errno = EINVAL;
      return -1;
    }
    // Not blocking: should a pipe take the file's place after the look, it
    // opens at once instead of waiting for a writer, and is refused below.
    const int openFlags = (exists ? flags & ~O_CREAT : flags) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    const int fd = ::openat(atFd, name.c_str(), openFlags, 0644);
    if (fd < 0) {
      const int error = errno;
      if (exists && (error == ENOENT || error == ELOOP)) continue;  // gone since the look: look again
      status = OpenFailure(atFd, name, error);
      errno = error;
      return -1;
    }
    // What was opened must be the regular file that was looked at (or the
    // one just made).
    struct stat opened {};
    if (!ExamineOpened(fd, opened, status)) return -1;
    if (!S_ISREG(opened.st_mode) || (exists && (opened.st_dev != looked.st_dev || opened.st_ino != looked.st_ino))) {
      ::close(fd);
      continue;
    }
    const int fileFlags = ::fcntl(fd, F_GETFL);
    if (fileFlags >= 0) ::fcntl(fd, F_SETFL, fileFlags & ~O_NONBLOCK);
    status = {};
    return fd;
  }
  status = Refused(InputFileFault::kUnreadable, "changed while it was opened");
  errno = EAGAIN;
  return -1;
}

int OpenInputFile(int atFd, const std::string& name, InputFileStatus& status) {
  return OpenRegularFile(atFd, name, O_RDONLY, status);
}

int OpenListedFile(int atFd, const std::string& name, const FileIdentity& listed, uint64_t* size,
                   InputFileStatus& status) {
  // Not following a link, a link swapped in (to a device, say) is not opened
  // here; not blocking, a pipe swapped in opens at once and is refused below.
  int fd = ::openat(atFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0 && errno == ELOOP) {
    fd = OpenInputFile(atFd, name, status);  // a link: looked at before it is opened
    if (fd < 0) return -1;
  } else if (fd < 0) {
    const int error = errno;
    status = OpenFailure(atFd, name, error);
    errno = error;
    return -1;
  }
  struct stat opened {};
  if (!ExamineOpened(fd, opened, status)) return -1;
  if (!S_ISREG(opened.st_mode)) {
    status = NotAFile(opened.st_mode);
  } else if (FileIdentity{opened.st_dev, opened.st_ino} != listed) {
    status = Refused(InputFileFault::kChanged, "another file stands there since its folder was listed");
  } else {
    *size = static_cast<uint64_t>(opened.st_size);
    status = {};
    return fd;
  }
  ::close(fd);
  errno = EINVAL;
  return -1;
}

InputFileStatus ReadInputFile(const std::string& path, size_t maxBytes, BeyondLimit beyond, std::string& text) {
  InputFileStatus status;
  Descriptor fd(OpenInputFile(AT_FDCWD, path, status));
  if (fd.get() < 0) return status;
  const auto tooLarge = [&] {
    return Refused(InputFileFault::kTooLarge, "larger than " + std::to_string(maxBytes) + " bytes");
  };
  struct stat st {};
  if (beyond == BeyondLimit::kRefuse && ::fstat(fd.get(), &st) == 0 && static_cast<uint64_t>(st.st_size) > maxBytes)
    return tooLarge();
  // One byte past the limit tells a file that is too long even where the
  // system reports no size (or the file grows while it is read).
  const size_t wanted = beyond == BeyondLimit::kRefuse ? maxBytes + 1 : maxBytes;
  std::string data;
  char chunk[65536];
  while (data.size() < wanted) {
    const ssize_t n = ::read(fd.get(), chunk, std::min(sizeof chunk, wanted - data.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Refused(InputFileFault::kUnreadable, std::string("cannot be read: ") + std::strerror(errno));
    if (n == 0) break;
    data.append(chunk, static_cast<size_t>(n));
  }
  if (data.size() > maxBytes) return tooLarge();
  text = std::move(data);
  return status;
}

InputFileStatus ProbeInputFile(const std::string& path) {
  InputFileStatus status;
  Descriptor fd(OpenInputFile(AT_FDCWD, path, status));
  return status;
}

std::string InputFileProblem(const std::string& path, const InputFileStatus& status) {
  return path + ": " + status.reason;
}

}  // namespace trevik
