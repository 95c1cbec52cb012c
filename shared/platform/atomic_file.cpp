#include "shared/platform/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>

#include "shared/platform/clock.h"

namespace trevik {
namespace {

std::mutex g_hookMutex;
std::function<void()> g_beforeRename;
WriteCallForTesting g_writeCall;
std::atomic<unsigned> g_tempCounter{0};
// The temporary files this process writes right now. A temporary file that
// bears this process's number and is not among them was left by an earlier
// process of the same number (numbers repeat, in every new container from
// the same start), and is removed like any other abandoned one.
std::mutex g_activeMutex;
std::set<std::string> g_activeTemporaries;

// Holds a temporary file's name (without its folder: the count in it is
// unique in the process) among the active ones from before it is created
// until it is renamed or removed.
class ActiveTemporary {
 public:
  explicit ActiveTemporary(std::string name) : name_(std::move(name)) {
    std::lock_guard lock(g_activeMutex);
    g_activeTemporaries.insert(name_);
  }
  ~ActiveTemporary() {
    std::lock_guard lock(g_activeMutex);
    g_activeTemporaries.erase(name_);
  }
  ActiveTemporary(const ActiveTemporary&) = delete;
  ActiveTemporary& operator=(const ActiveTemporary&) = delete;

 private:
  std::string name_;
};

bool IsActiveTemporary(const std::string& name) {
  std::lock_guard lock(g_activeMutex);
  return g_activeTemporaries.count(name) != 0;
}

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
  if (!std::filesystem::is_symlink(path, ec)) return path;
  std::filesystem::path target = std::filesystem::canonical(path, ec);
  return ec ? path : target.string();
}

void SyncFolder(const std::string& file) {
  std::string folder = std::filesystem::path(file).parent_path().string();
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// "NAME.tmp-PID-N": the PID of the process that wrote it, else 0.
pid_t WriterOfTemporary(std::string_view entry, std::string_view prefix) {
  if (!entry.starts_with(prefix)) return 0;
  entry.remove_prefix(prefix.size());
  const size_t dash = entry.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash + 1 == entry.size()) return 0;
  const auto digits = [](std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (dash > 9 || !digits(entry.substr(0, dash)) || !digits(entry.substr(dash + 1))) return 0;
  return static_cast<pid_t>(std::stol(std::string(entry.substr(0, dash))));
}

// Removes the temporary files of `target` whose writer no longer runs: a
// crash mid-write leaves them, and nothing else ever would.
void RemoveAbandonedTemporaries(const std::string& target) {
  const std::filesystem::path file(target);
  const std::string folder = file.parent_path().empty() ? "." : file.parent_path().string();
  const std::string prefix = file.filename().string() + ".tmp-";
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  while (const dirent* d = ::readdir(dir)) {
    const pid_t writer = WriterOfTemporary(d->d_name, prefix);
    if (writer <= 0) continue;
    const bool abandoned = writer == ::getpid() ? !IsActiveTemporary(d->d_name)
                                                : ::kill(writer, 0) != 0 && errno == ESRCH;
    if (abandoned) ::unlinkat(::dirfd(dir), d->d_name, 0);
  }
  ::closedir(dir);
}

WriteFileResult WriteThroughTemporary(const std::string& path, const FileDataWriter& writeData, int createAttempts,
                                      uint32_t retryWaitMs) {
  const std::string target = ReplacedFile(path);
  RemoveAbandonedTemporaries(target);
  struct stat old {};
  const bool hadOld = ::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode);

  std::string temp;
  std::optional<ActiveTemporary> active;
  int fd = -1;
  for (int attempt = 0; attempt < createAttempts && fd < 0; ++attempt) {
    if (attempt > 0) SleepMs(retryWaitMs);
    temp = target + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(g_tempCounter++);
    active.reset();
    active.emplace(std::filesystem::path(temp).filename().string());
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  }
  if (fd < 0) return {WriteFileResult::kCreateFailed, errno};
  FileDescriptor file(fd);
  auto fail = [&](WriteFileResult::Kind kind, int error) {
    file.Close();
    ::unlink(temp.c_str());
    return WriteFileResult{kind, error};
  };

  if (hadOld && ::fchmod(file.get(), old.st_mode & 07777) != 0) return fail(WriteFileResult::kWriteFailed, errno);
  if (const WriteFileResult data = writeData(file.get()); data.kind != WriteFileResult::kOk)
    return fail(data.kind, data.systemError);
  if (::fsync(file.get()) != 0) return fail(WriteFileResult::kWriteFailed, errno);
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

  if (::rename(temp.c_str(), target.c_str()) != 0) {
    int error = errno;
    ::unlink(temp.c_str());
    return {WriteFileResult::kWriteFailed, error};
  }
  SyncFolder(target);
  return {};
}

}  // namespace

WriteFileResult WriteFileAtomically(const std::string& path, std::string_view data, int createAttempts,
                                    uint32_t retryWaitMs) {
  WriteCallForTesting writeCall;
  {
    std::lock_guard lock(g_hookMutex);
    writeCall = g_writeCall;
  }
  const auto writeAll = [&](int fd) -> WriteFileResult {
    size_t written = 0;
    while (written < data.size()) {
      const char* from = data.data() + written;
      const size_t left = data.size() - written;
      ssize_t n = writeCall ? writeCall(fd, from, left) : ::write(fd, from, left);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return {WriteFileResult::kWriteFailed, errno};
      if (n == 0) return {written == 0 ? WriteFileResult::kZeroWritten : WriteFileResult::kWriteFailed, 0};
      written += static_cast<size_t>(n);
    }
    return {};
  };
  return WriteThroughTemporary(path, writeAll, createAttempts, retryWaitMs);
}

WriteFileResult WriteFileAtomically(const std::string& path, const FileDataWriter& writeData) {
  return WriteThroughTemporary(path, writeData, 1, 0);
}

std::string WriteFailureReason(const WriteFileResult& result) {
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
