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
#include <utility>
#include <vector>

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

// One file's new contents on their way into its place, in two steps so
// that several files can be replaced as one. Prepare writes them to a
// temporary file beside the file and flushes it (a device or a pipe takes
// them only when they are put in place); PutInPlace exchanges the two, so
// that the old contents wait under the temporary's name until Finish drops
// them or TakeBack puts them back.
class PendingFile {
 public:
  WriteFileResult Prepare(const std::string& path, FileDataWriter writeData, int createAttempts,
                          uint32_t retryWaitMs);
  WriteFileResult PutInPlace();
  void TakeBack();
  void Finish() { temp_.Remove(); }

 private:
  WriteFileResult Fail(WriteFileResult::Kind kind, int error) {
    temp_.Remove();
    return {kind, error};
  }

  WriteTarget target_;
  FileDataWriter writeData_;
  TemporaryFile temp_;
  enum class Old { kNone, kAside, kGone } old_ = Old::kNone;  // where the old contents are once in place
  struct stat made_ {};  // the new file, to take back one that was made new
};

WriteFileResult PendingFile::Prepare(const std::string& path, FileDataWriter writeData, int createAttempts,
                                     uint32_t retryWaitMs) {
  target_ = ResolveWriteTarget(path);
  writeData_ = std::move(writeData);
  if (target_.how == WriteTarget::kRefuse) return Refusal(target_.error, target_.refusal);
  if (target_.how == WriteTarget::kWriteThrough) return {};

  struct stat old {};
  const bool hadOld = ::stat(target_.file.c_str(), &old) == 0 && S_ISREG(old.st_mode);
  bool created = false;
  for (int attempt = 0; attempt < createAttempts && !created; ++attempt) {
    if (attempt > 0) SleepMs(retryWaitMs);
    created = temp_.Create(target_.file);
  }
  if (!created) return {WriteFileResult::kCreateFailed, errno};
  if (hadOld && ::fchmod(temp_.Fd(), old.st_mode & 07777) != 0) return Fail(WriteFileResult::kWriteFailed, errno);
  if (const WriteFileResult data = writeData_(temp_.Fd()); data.kind != WriteFileResult::kOk)
    return Fail(data.kind, data.systemError);
  if (::fsync(temp_.Fd()) != 0 || ::fstat(temp_.Fd(), &made_) != 0) return Fail(WriteFileResult::kWriteFailed, errno);
  if (!temp_.Close()) return Fail(WriteFileResult::kWriteFailed, errno);
  return {};
}

WriteFileResult PendingFile::PutInPlace() {
  if (target_.how == WriteTarget::kWriteThrough) return WriteInPlace(target_.file, writeData_);

  std::function<void()> hook;
  {
    std::lock_guard lock(g_hookMutex);
    hook = g_beforeRename;
  }
  if (hook) hook();

  // Only a regular file (or nothing) is replaced: a node put there since
  // the target was looked at stays.
  switch (temp_.TakePlaceOf(target_.file)) {
    case TemporaryFile::Placement::kFailed:
      return Fail(errno == EEXIST ? WriteFileResult::kCreateFailed : WriteFileResult::kWriteFailed, errno);
    case TemporaryFile::Placement::kExchanged: old_ = Old::kAside; break;
    case TemporaryFile::Placement::kReplaced: old_ = Old::kGone; break;
    case TemporaryFile::Placement::kNew: old_ = Old::kNone; break;
  }
  SyncFolder(target_.file);
  return {};
}

void PendingFile::TakeBack() {
  if (target_.how == WriteTarget::kWriteThrough || old_ == Old::kGone) return;  // nothing kept to put back
  const std::string& file = target_.file;
  if (old_ == Old::kAside) {
    temp_.ExchangeBack(file);
  } else {
    // Made new: it goes again, unless something else stands there now.
    struct stat now {};
    if (::lstat(file.c_str(), &now) == 0 && now.st_dev == made_.st_dev && now.st_ino == made_.st_ino)
      ::unlink(file.c_str());
  }
  temp_.Remove();
  SyncFolder(file);
}

// Writes all of `data`, through the write call tests may stand in for.
FileDataWriter AllOf(std::string_view data) {
  WriteCallForTesting writeCall;
  {
    std::lock_guard lock(g_hookMutex);
    writeCall = g_writeCall;
  }
  return [data, writeCall](int fd) -> WriteFileResult {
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
}

// Prepares every file, then puts them in place in order; a file that cannot
// be put in place takes those before it back.
WriteFileResult WriteAll(std::vector<std::pair<std::string, FileDataWriter>> files, int createAttempts,
                         uint32_t retryWaitMs, size_t* failed) {
  std::vector<PendingFile> pending(files.size());
  const auto failAt = [&](size_t index, const WriteFileResult& result) {
    if (failed) *failed = index;
    return result;  // the temporaries written so far go with `pending`
  };
  for (size_t i = 0; i < files.size(); ++i)
    if (const WriteFileResult r = pending[i].Prepare(files[i].first, std::move(files[i].second), createAttempts,
                                                     retryWaitMs);
        r.kind != WriteFileResult::kOk)
      return failAt(i, r);
  for (size_t i = 0; i < files.size(); ++i) {
    if (const WriteFileResult r = pending[i].PutInPlace(); r.kind != WriteFileResult::kOk) {
      for (size_t j = i; j-- > 0;) pending[j].TakeBack();
      return failAt(i, r);
    }
  }
  for (PendingFile& file : pending) file.Finish();
  return {};
}

}  // namespace

WriteFileResult WriteFileAtomically(const std::string& path, std::string_view data, int createAttempts,
                                    uint32_t retryWaitMs) {
  return WriteAll({{path, AllOf(data)}}, createAttempts, retryWaitMs, nullptr);
}

WriteFileResult WriteFileAtomically(const std::string& path, const FileDataWriter& writeData) {
  return WriteAll({{path, writeData}}, 1, 0, nullptr);
}

WriteFileResult WriteFilesAtomically(std::span<const FileToWrite> files, int createAttempts, uint32_t retryWaitMs,
                                     size_t* failed) {
  std::vector<std::pair<std::string, FileDataWriter>> writers;
  for (const FileToWrite& file : files) writers.emplace_back(file.path, AllOf(file.data));
  return WriteAll(std::move(writers), createAttempts, retryWaitMs, failed);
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
