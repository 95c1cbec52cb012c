#include "params/file/small_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "shared/platform/clock.h"

namespace trevik {
namespace {

std::mutex g_hookMutex;
std::function<void()> g_beforeRename;
WriteCallForTesting g_writeCall;
std::atomic<unsigned> g_tempCounter{0};

// Owns one descriptor and closes it at most once. Close reports whether close succeeded, which the
// write path checks.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() { Close(); }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  bool Close() {
    if (fd_ < 0) return true;
    int rc = ::close(fd_);
    fd_ = -1;
    return rc == 0;
  }

 private:
  int fd_;
};

// The file a write replaces: the target of a symbolic link, else the path.
std::string ReplacedFile(const std::string& path) {
  std::error_code ec;
  // An error from the link check counts as not a link, and a failed canonical call falls back to
  // the path as given.
  if (!std::filesystem::is_symlink(path, ec)) return path;
  std::filesystem::path target = std::filesystem::canonical(path, ec);
  return ec ? path : target.string();
}

// Flushes the folder entry so the rename itself survives a crash; a folder that cannot be opened
// is skipped silently.
void SyncFolder(const std::string& file) {
  std::string folder = std::filesystem::path(file).parent_path().string();
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

ReadFileResult ReadSmallFile(const std::string& path, size_t maxBytes, std::string& text) {
  std::error_code ec;
  auto status = std::filesystem::status(path, ec);
  if (!std::filesystem::exists(status)) return ReadFileResult::kMissing;
  if (!std::filesystem::is_regular_file(status)) return ReadFileResult::kUnreadable;
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return ReadFileResult::kUnreadable;
  std::string data;
  char chunk[4096];
  while (true) {
    ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return ReadFileResult::kUnreadable;
    }
    if (n == 0) break;
    data.append(chunk, static_cast<size_t>(n));
    // Stops as soon as the data passes `maxBytes`, so a huge file is never read whole. `text` is
    // left unchanged on every failure.
    if (data.size() > maxBytes) return ReadFileResult::kTooLarge;
  }
  text = std::move(data);
  return ReadFileResult::kOk;
}

WriteFileResult WriteFileAtomically(const std::string& path, std::string_view data,
                                    int createAttempts, uint32_t retryWaitMs) {
  const std::string target = ReplacedFile(path);
  struct stat old {};
  const bool hadOld = ::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode);

  std::string temp;
  int fd = -1;
  // O_EXCL refuses a name that already exists. Each retry waits and takes a fresh counter value,
  // so the next name differs.
  for (int attempt = 0; attempt < createAttempts && fd < 0; ++attempt) {
    if (attempt > 0) SleepMs(retryWaitMs);
    temp = target + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(g_tempCounter++);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  }
  // errno here is the error from the last open attempt.
  if (fd < 0) return {WriteFileResult::kCreateFailed, errno};
  FileDescriptor file(fd);
  auto fail = [&](WriteFileResult::Kind kind, int error) {
    file.Close();
    ::unlink(temp.c_str());
    return WriteFileResult{kind, error};
  };

  // Copies only the old file's permission bits; a file with no predecessor keeps mode 0666 as
  // reduced by the umask.
  if (hadOld && ::fchmod(file.get(), old.st_mode & 07777) != 0) return fail(WriteFileResult::kWriteFailed, errno);
  WriteCallForTesting writeCall;
  {
    std::lock_guard lock(g_hookMutex);
    writeCall = g_writeCall;
  }
  size_t written = 0;
  while (written < data.size()) {
    const char* from = data.data() + written;
    const size_t left = data.size() - written;
    ssize_t n = writeCall ? writeCall(file.get(), from, left) : ::write(file.get(), from, left);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(WriteFileResult::kWriteFailed, errno);
    // A write that takes no byte ends the loop: kZeroWritten when nothing was written yet,
    // otherwise kWriteFailed with error 0.
    if (n == 0) return fail(written == 0 ? WriteFileResult::kZeroWritten : WriteFileResult::kWriteFailed, 0);
    written += static_cast<size_t>(n);
  }
  if (::fsync(file.get()) != 0) return fail(WriteFileResult::kWriteFailed, errno);
  // The descriptor is already closed here, so the temporary file is just removed.
  if (!file.Close()) {
    int error = errno;
    ::unlink(temp.c_str());
    return {WriteFileResult::kWriteFailed, error};
  }

  std::function<void()> hook;
  {
    std::lock_guard lock(g_hookMutex);
    hook = g_beforeRename;
  }
  if (hook) hook();

  // On one file system, rename replaces the target in one step, so readers see either the old file
  // or the new one, never a mix.
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    int error = errno;
    ::unlink(temp.c_str());
    return {WriteFileResult::kWriteFailed, error};
  }
  SyncFolder(target);
  return {};
}

std::string WriteFailureReason(const WriteFileResult& result) {
  // An error of 0 reads as "no byte could be written", whatever the kind.
  if (result.kind == WriteFileResult::kZeroWritten || result.systemError == 0) return "no byte could be written";
  return std::strerror(result.systemError);
}

void SetBeforeRenameHookForTesting(std::function<void()> hook) {
  std::lock_guard lock(g_hookMutex);
  g_beforeRename = std::move(hook);
}

void SetWriteCallForTesting(WriteCallForTesting call) {
  std::lock_guard lock(g_hookMutex);
  g_writeCall = std::move(call);
}

}  // namespace trevik
