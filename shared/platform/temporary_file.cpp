#include "shared/platform/temporary_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <set>
#include <string_view>

namespace trevik {
namespace {

std::atomic<unsigned> g_tempCounter{0};
// The temporary files this process writes right now. A temporary file that
// bears this process's number and is not among them was left by an earlier
// process of the same number (numbers repeat, in every new container from
// the same start), and is removed like any other abandoned one.
std::mutex g_activeMutex;
std::set<std::string> g_activeTemporaries;

bool IsActiveTemporary(const std::string& name) {
  std::lock_guard lock(g_activeMutex);
  return g_activeTemporaries.count(name) != 0;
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

}  // namespace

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

TemporaryFile::~TemporaryFile() { Remove(); }

bool TemporaryFile::Create(const std::string& target) {
  Remove();
  RemoveAbandonedTemporaries(target);
  path_ = target + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(g_tempCounter++);
  name_ = std::filesystem::path(path_).filename().string();
  {
    // Active from before it exists, so that no other write takes it for an
    // abandoned one.
    std::lock_guard lock(g_activeMutex);
    g_activeTemporaries.insert(name_);
  }
  fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd_ >= 0) return true;
  const int error = errno;
  path_.clear();
  Remove();
  errno = error;
  return false;
}

bool TemporaryFile::Close() {
  if (fd_ < 0) return true;
  const int rc = ::close(fd_);
  fd_ = -1;
  return rc == 0;
}

TemporaryFile::Placement TemporaryFile::TakePlaceOf(const std::string& target) {
  struct stat now {};
  const bool exists = ::lstat(target.c_str(), &now) == 0;
  if (exists && !S_ISREG(now.st_mode)) {
    errno = EEXIST;
    return Placement::kFailed;
  }
  if (exists && ::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0)
    return Placement::kExchanged;
  // Nothing there, or a file system that cannot exchange two names.
  if (::rename(path_.c_str(), target.c_str()) != 0) return Placement::kFailed;
  PutInPlace();
  return exists ? Placement::kReplaced : Placement::kNew;
}

bool TemporaryFile::ExchangeBack(const std::string& target) {
  return ::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0;
}

void TemporaryFile::Remove() {
  const int error = errno;
  Close();
  if (!path_.empty()) ::unlink(path_.c_str());
  path_.clear();
  if (!name_.empty()) {
    std::lock_guard lock(g_activeMutex);
    g_activeTemporaries.erase(name_);
  }
  name_.clear();
  errno = error;
}

}  // namespace trevik
