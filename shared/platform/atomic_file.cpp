#include "shared/platform/atomic_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "shared/platform/clock.h"
#include "shared/platform/temporary_file.h"
#include "shared/platform/write_target.h"

namespace trevik {
namespace {

std::mutex g_hookMutex;
std::function<void()> g_beforeRename;
WriteCallForTesting g_writeCall;

void SyncFolder(const std::string& file) {
  std::string folder = std::filesystem::path(file).parent_path().string();
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// While it lives, a write to a pipe whose reader went away fails with EPIPE
// on this thread instead of ending the program with SIGPIPE.
class BrokenPipeAsError {
 public:
  BrokenPipeAsError() {
    sigemptyset(&pipeSignal_);
    sigaddset(&pipeSignal_, SIGPIPE);
    sigset_t pending;
    wasPending_ = ::sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipeSignal_, &saved_);
  }
  ~BrokenPipeAsError() {
    sigset_t pending;
    if (!wasPending_ && ::sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE)) {
      const timespec now{};
      ::sigtimedwait(&pipeSignal_, nullptr, &now);  // the one our write raised
    }
    ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
  }
  BrokenPipeAsError(const BrokenPipeAsError&) = delete;
  BrokenPipeAsError& operator=(const BrokenPipeAsError&) = delete;

 private:
  sigset_t pipeSignal_{}, saved_{};
  bool wasPending_ = false;
};

WriteFileResult Refusal(int error, const char* why) { return {WriteFileResult::kCreateFailed, error, why}; }

// A character device or a pipe stands where the file would be (a log
// linked to a null device, a pipe to a reader): the data go into it, and
// the node stays. A pipe that no program reads is refused at once rather
// than waited on.
WriteFileResult WriteInPlace(const std::string& node, const FileDataWriter& writeData) {
  const int fd = ::open(node.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENXIO) return Refusal(ENXIO, "a pipe that no program reads");
    return {WriteFileResult::kCreateFailed, errno};
  }
  struct stat st {};
  WriteFileResult result;
  if (::fstat(fd, &st) != 0) {
    result = {WriteFileResult::kCreateFailed, errno};
  } else if (!S_ISCHR(st.st_mode) && !S_ISFIFO(st.st_mode)) {
    result = Refusal(EINVAL, "changed while it was opened");
  } else {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    BrokenPipeAsError pipeGuard;
    result = writeData(fd);
  }
  if (::close(fd) != 0 && result.kind == WriteFileResult::kOk) result = {WriteFileResult::kWriteFailed, errno};
  return result;
}

WriteFileResult WriteThroughTemporary(const std::string& target, const FileDataWriter& writeData, int createAttempts,
                                      uint32_t retryWaitMs) {
  struct stat old {};
  const bool hadOld = ::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode);

  TemporaryFile temp;
  bool created = false;
  for (int attempt = 0; attempt < createAttempts && !created; ++attempt) {
    if (attempt > 0) SleepMs(retryWaitMs);
    created = temp.Create(target);
  }
  if (!created) return {WriteFileResult::kCreateFailed, errno};
  auto fail = [&](WriteFileResult::Kind kind, int error) {
    temp.Remove();
    return WriteFileResult{kind, error};
  };

  if (hadOld && ::fchmod(temp.Fd(), old.st_mode & 07777) != 0) return fail(WriteFileResult::kWriteFailed, errno);
  if (const WriteFileResult data = writeData(temp.Fd()); data.kind != WriteFileResult::kOk)
    return fail(data.kind, data.systemError);
  if (::fsync(temp.Fd()) != 0) return fail(WriteFileResult::kWriteFailed, errno);
  if (!temp.Close()) return fail(WriteFileResult::kWriteFailed, errno);

  std::function<void()> hook;
  {
    std::lock_guard lock(g_hookMutex);
    hook = g_beforeRename;
  }
  if (hook) hook();

  // Only a regular file (or nothing) is replaced: a node put there since
  // the target was looked at stays.
  struct stat now {};
  if (::lstat(target.c_str(), &now) == 0 && !S_ISREG(now.st_mode))
    return fail(WriteFileResult::kCreateFailed, EEXIST);
  if (::rename(temp.Path().c_str(), target.c_str()) != 0) return fail(WriteFileResult::kWriteFailed, errno);
  temp.PutInPlace();
  SyncFolder(target);
  return {};
}

WriteFileResult WriteToTarget(const std::string& path, const FileDataWriter& writeData, int createAttempts,
                              uint32_t retryWaitMs) {
  const WriteTarget target = ResolveWriteTarget(path);
  switch (target.how) {
    case WriteTarget::kReplace: return WriteThroughTemporary(target.file, writeData, createAttempts, retryWaitMs);
    case WriteTarget::kWriteThrough: return WriteInPlace(target.file, writeData);
    case WriteTarget::kRefuse: break;
  }
  return Refusal(target.error, target.refusal);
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
  return WriteToTarget(path, writeAll, createAttempts, retryWaitMs);
}

WriteFileResult WriteFileAtomically(const std::string& path, const FileDataWriter& writeData) {
  return WriteToTarget(path, writeData, 1, 0);
}

std::string WriteFailureReason(const WriteFileResult& result) {
  if (result.refusal) return result.refusal;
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
