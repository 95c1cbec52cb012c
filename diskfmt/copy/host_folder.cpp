/*
 * Reads the host tree through descriptors: folders are opened by path or relative to a parent
 * folder, listed through a duplicate descriptor and examined one entry at a time with statx; files
 * are read until the buffer is full or the data ends.
 */
#include "diskfmt/copy/host_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace trevik::fatcopy {

namespace {

// Fills `entry` from the entry `name` of folder `dirFd`; false for anything
// but a regular file or a folder (symbolic links included).
bool StatEntry(int dirFd, const std::string& name, HostEntry* entry) {
  struct statx st {};
  // With AT_SYMLINK_NOFOLLOW a link reports its own type, so it fails the checks below instead of
  // standing for its target.
  if (::statx(dirFd, name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &st) != 0)
    return false;
  bool folder = S_ISDIR(st.stx_mode);
  if (!folder && !S_ISREG(st.stx_mode)) return false;
  entry->name = name;
  entry->isFolder = folder;
  // Only the owner's write bit decides read-only.
  entry->readOnly = (st.stx_mode & S_IWUSR) == 0;
  entry->size = folder ? 0 : st.stx_size;
  // The birth time is used only when statx marks it as filled in stx_mask.
  entry->created = (st.stx_mask & STATX_BTIME) ? st.stx_btime.tv_sec : st.stx_mtime.tv_sec;
  return true;
}

}  // namespace

HostFolder::~HostFolder() {
  if (fd_ >= 0) ::close(fd_);
}

bool HostFolder::Open(const std::string& path) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return fd_ >= 0;
}

bool HostFolder::OpenChild(const HostFolder& parent, const std::string& name) {
  // O_NOFOLLOW makes a child that is a symbolic link fail to open.
  fd_ = ::openat(parent.fd_, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  return fd_ >= 0;
}

bool HostFolder::List(std::vector<HostEntry>* entries) const {
  entries->clear();
  // closedir also closes the descriptor that fdopendir was given, so a duplicate is handed over
  // and fd_ stays open; duplicates share one position, hence the rewinddir.
  int listFd = ::dup(fd_);
  if (listFd < 0) return false;
  DIR* dir = ::fdopendir(listFd);
  if (!dir) {
    ::close(listFd);
    return false;
  }
  ::rewinddir(dir);
  bool ok = true;
  for (;;) {
    // readdir returns null both at the end and on error; only a nonzero errno marks an error.
    errno = 0;
    dirent* d = ::readdir(dir);
    if (!d) {
      ok = errno == 0;
      break;
    }
    std::string name = d->d_name;
    if (name == "." || name == "..") continue;
    // Entries whose d_type is unknown are not skipped here; StatEntry decides them from the statx
    // mode.
    if (d->d_type != DT_UNKNOWN && d->d_type != DT_REG && d->d_type != DT_DIR) continue;
    HostEntry entry;
    if (StatEntry(fd_, name, &entry)) entries->push_back(std::move(entry));
  }
  ::closedir(dir);
  std::sort(entries->begin(), entries->end(),
            [](const HostEntry& a, const HostEntry& b) { return a.name < b.name; });
  return ok;
}

bool HostFolder::Find(const std::string& name, HostEntry* entry) const {
  // Dot names and names with a slash are refused, so the lookup stays among this folder's own
  // entries.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return false;
  return StatEntry(fd_, name, entry);
}

HostFile::~HostFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool HostFile::Open(const HostFolder& folder, const std::string& name) {
  fd_ = ::openat(folder.Fd(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  return fd_ >= 0;
}

long long HostFile::Read(void* buffer, size_t size) {
  size_t done = 0;
  auto* out = static_cast<char*>(buffer);
  while (done < size) {
    ssize_t n = ::read(fd_, out + done, size - done);
    // A read cut short by a signal is retried, and short reads loop, so a count below `size` means
    // the file ended.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<long long>(done);
}

}  // namespace trevik::fatcopy
